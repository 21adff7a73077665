// tolva-dev hear: the words of audio files, read through the same windows as a live take.

#include "helpers/dev/DevCommand.h"

#include "linux/media/FfmpegAudioFiles.h"
#include "recognizer/DeviceTranscriber.h"
#include "settings/Settings.h"
#include "speech/LiveTranscript.h"
#include "speech/Transcribers.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

namespace tolva::dev {
namespace {

constexpr const char* usage = "usage: tolva-dev hear [--live] [--times] [--locale ID] [--model DIR] [--threads N] "
                              "FILE...\n";

QString seconds(double s) { return QString::number(s, 'f', 2); }

/// The file's samples fed as a microphone would, in 10 ms buffers, then finished.
Result<Transcript> hearLive(const std::shared_ptr<Transcriber>& engine, AudioFiles& files, const QString& path,
                            const QString& locale)
{
    auto audio = files.readForRecognition(path);
    if (!audio)
        return failure(audio.error());
    // From here the engine is driven as in a live take: start, then the buffers in order, then
    // finish with the total sample count.
    auto live = LiveTranscript::live(engine, locale);
    live->start();
    // A hundredth of a second of samples; a rate of 16000 would give 160.
    constexpr std::size_t chunk = HeardAudio::rate / 100;
    const auto& samples = audio->samples;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        // The last buffer holds what is left: 400 samples in chunks of 160 go in as 160, 160 and
        // 80.
        const auto n = std::min(chunk, samples.size() - at);
        // The time comes from the sample position, not from a clock, so the loop needs no pauses
        // between buffers. The cast to double keeps the fraction of a second.
        live->append({double(at) / HeardAudio::rate, std::span<const float>(samples).subspan(at, n), HeardAudio::rate,
                      static_cast<std::int64_t>(n)});
    }
    const auto outcome = live->finish(static_cast<std::int64_t>(samples.size())).wait(std::chrono::hours(1));
    // Two things can be lacking: the outcome itself after an hour's wait, or the value inside it.
    // Both are tested before the double dereference below.
    if (!outcome || !*outcome)
        return failure(Error::plain(QStringLiteral("the live transcription gave no outcome")));
    const LiveOutcome& o = **outcome;
    if (!o.transcript)
        return failure(Error::plain(o.error.value_or(QStringLiteral("no transcript"))));
    // The verdict only causes a warning on stderr; the transcript is returned all the same. The
    // reason "no words" gives no warning.
    if (const LiveVerdict v = o.verdict();
        v.kind == LiveVerdict::Kind::fileInstead && v.reason != QLatin1String("no words"))
        std::fprintf(stderr, "%s: the live words would not be used: %s\n", qPrintable(path), qPrintable(v.reason));
    return *o.transcript;
}

int hear(const QStringList& arguments)
{
    bool live = false, times = false;
    // The setting is the default, which --locale replaces.
    std::optional<QString> locale = Settings::transcriptLocale();
    recognizer::DeviceTranscriber::Config config;
    QStringList paths;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // An option that needs a value matches only if an argument follows. A trailing "--locale"
        // therefore falls through to the "--" test, which prints the usage and returns 2.
        const bool more = i + 1 < arguments.size();
        if (a == QLatin1String("--live"))
            live = true;
        else if (a == QLatin1String("--times"))
            times = true;
        else if (a == QLatin1String("--locale") && more)
            locale = arguments[++i];
        else if (a == QLatin1String("--model") && more)
            config.modelFolder = arguments[++i];
        else if (a == QLatin1String("--threads") && more)
            config.threads = arguments[++i].toInt();
        else if (a.startsWith(QLatin1String("--")))
            return std::fputs(usage, stderr), 2;
        else
            paths << QFileInfo(a).absoluteFilePath();
    }
    // The comma expression writes the usage, then returns 2.
    if (paths.isEmpty())
        return std::fputs(usage, stderr), 2;

    FfmpegAudioFiles files;
    // The reader holds files by reference, so files is declared before the engine and destroyed
    // after this function's pointer to it. It must be set before the engine is built from config.
    config.readAudio = [&files](const Path& path) { return files.readForRecognition(path); };
    auto engine = std::make_shared<recognizer::DeviceTranscriber>(config);
    const QString chosen = Transcribers::resolveLocale(locale, engine->supportedLocales());
    int failures = 0;
    for (const QString& path : paths) {
        QElapsedTimer clock;
        // Started anew for each file, so the time printed covers reading and transcribing that
        // file, but not building the engine.
        clock.start();
        const Result<Transcript> heard =
            live ? hearLive(engine, files, path, chosen) : Transcribers::transcribe(*engine, path, chosen);
        if (!heard) {
            std::fprintf(stderr, "tolva-dev hear: %s: %s\n", qPrintable(path), qPrintable(heard.error().message));
            // An empty line stands in for the failed file, so without --times the third line of
            // output still belongs to the third file. The loop goes on, and the failure shows in
            // the exit status.
            std::puts("");
            ++failures;
            continue;
        }
        std::puts(qPrintable(heard->text));
        if (times) {
            // The timing summary goes to stderr, but the words with their times follow the text on
            // stdout.
            std::fprintf(stderr, "%s: %s s of audio in %s s (%s)\n", qPrintable(path),
                         qPrintable(seconds(heard->duration)), qPrintable(seconds(clock.nsecsElapsed() / 1e9)),
                         qPrintable(heard->locale));
            for (const auto& w : heard->words)
                std::printf("  %s %s  %s\n", qPrintable(seconds(w.start)), qPrintable(seconds(w.end)),
                            qPrintable(w.text));
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

TOLVA_DEV_COMMAND("hear", "hear [--live] [--times] [--locale ID] [--model DIR] [--threads N] FILE...",
                  "prints the words of each audio file on a line of its own", &hear);

} // namespace tolva::dev
