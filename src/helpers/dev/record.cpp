/*
 * Records from the default microphone into a file for a given number of seconds. The capture's
 * handlers append each buffer to the writer and note the first error, while the command waits for
 * the time to pass or an error to wake it. The capture is then stopped before the writer is
 * finished, so no buffer comes after the end of the file.
 */
#include "helpers/dev/DevCommand.h"

#include "linux/media/FfmpegAudioFiles.h"
#include "linux/pulse/PulseMicrophone.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace tolva::dev {
namespace {

int record(const QStringList& arguments)
{
    // Stays false unless there are exactly two arguments and the first is a number, so one test
    // below covers all wrong usage.
    bool ok = false;
    const double seconds = arguments.size() == 2 ? arguments[0].toDouble(&ok) : 0.0;
    if (!ok || seconds <= 0) {
        std::fputs("usage: tolva-dev record SECONDS FILE\n", stderr);
        return 2;
    }
    const QString path = QFileInfo(arguments[1]).absoluteFilePath();
    FfmpegAudioFiles files;
    auto writer = files.createWriter(path);
    if (!writer) {
        std::fprintf(stderr, "tolva-dev record: %s\n", qPrintable(writer.error().message));
        return 1;
    }

    // Guards error and firstTime, which the handlers and the waiting command share.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Error> error;
    double firstTime = 0.0;
    CaptureHandlers handlers;
    handlers.onBuffer = [&](const AudioBuffer& buffer) {
        std::lock_guard lock(mutex);
        // After an error, further buffers are dropped and the first append error is kept.
        if (error)
            return;
        if (buffer.frameIndex == 0 || firstTime == 0.0)
            firstTime = buffer.time;
        if (auto appended = (*writer)->append(buffer.samples); !appended) {
            error = appended.error();
            changed.notify_all();
        }
    };
    handlers.onError = [&](const Error& e) {
        std::lock_guard lock(mutex);
        error = e;
        changed.notify_all();
    };

    // Declared after the state the handlers refer to, so the capture is destroyed before that
    // state.
    PulseMicrophone microphone;
    auto capture = microphone.open(std::nullopt, handlers);
    if (!capture) {
        (*writer)->cancel();
        std::fprintf(stderr, "tolva-dev record: %s\n", qPrintable(capture.error().message));
        return 1;
    }
    std::fprintf(stdout, "recording from %s into %s\n", qPrintable((*capture)->device().name), qPrintable(path));
    std::fflush(stdout);
    {
        // The wait gives up the mutex, so buffers can be appended meanwhile. The block ends before
        // the capture is stopped, so no handler is kept waiting for the lock then.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return error.has_value(); });
    }
    (*capture)->stop();
    const auto finished = (*writer)->finish();
    // An error from the recording is reported ahead of one from finishing the file.
    if (error) {
        std::fprintf(stderr, "tolva-dev record: %s\n", qPrintable(error->message));
        return 1;
    }
    if (!finished) {
        std::fprintf(stderr, "tolva-dev record: %s\n", qPrintable(finished.error().message));
        return 1;
    }
    const double recorded = double((*writer)->frames()) / Microphone::rate;
    std::fprintf(stdout, "wrote %s s, first sample at %s s\n", qPrintable(QString::number(recorded, 'f', 2)),
                 qPrintable(QString::number(firstTime, 'f', 3)));
    return 0;
}

} // namespace

TOLVA_DEV_COMMAND("record", "record SECONDS FILE", "records the default microphone into a new M4A file", &record);

} // namespace tolva::dev
