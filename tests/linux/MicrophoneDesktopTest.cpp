// The real microphone of the test desktop: its default source hears what is played into the "speaker" sink.

#include "base/Clock.h"
#include "linux/media/FfmpegAudioFiles.h"
#include "linux/pulse/PulseMicrophone.h"

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstring>

#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tolva {
namespace {

using test::TempDir;
using test::waitUntil;
using namespace std::chrono_literals;

// Blocks until the program ends, for 20 s at most, and returns its standard output without
// surrounding white space. The trimming lets the module index that `pactl load-module` prints go
// straight back as an argument to `unload-module`. A failure is recorded with EXPECT, so the
// caller goes on with whatever was printed.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// A spoken sentence as a wave file.
Path speech(const TempDir& dir)
{
    const Path path = dir.file(QStringLiteral("speech.wav"));
    run(QStringLiteral("espeak-ng"),
        {QStringLiteral("-w"), path, QStringLiteral("Please write this down before the meeting ends today.")});
    return path;
}

/// Where sound begins and ends: the first and last 10 ms whose level is above a whisper.
std::pair<double, double> soundSpan(const std::vector<float>& samples, int rate)
{
    // Samples in 10 ms, by integer division: 160 at a rate of 16000. The rate has to be at least
    // 100, or the window would be empty and the loop would not advance.
    const size_t window = size_t(rate / 100);
    // Both stay at -1 when no window is loud enough, which is why callers compare the start with 0
    // before they trust the span.
    double first = -1, last = -1;
    // Windows do not overlap, and a remainder shorter than 10 ms at the end is not measured.
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        // The level is the root mean square of the window. `first` is set once while `last` moves
        // with every loud window, so pauses inside the sentence do not end the span. At a rate of
        // 16000, loud windows at samples 3200 and 8000 give 0.2 s and (8000 + 160) / 16000 = 0.51
        // s.
        if (std::sqrt(sum / double(window)) > 0.02) {
            if (first < 0)
                first = double(at) / rate;
            last = double(at + window) / rate;
        }
    }
    return {first, last};
}

/// Everything a capture delivered, gathered on the sound thread.
struct Gathered {
    // Guards the fields below while a capture runs, since the handlers write them as the test
    // polls.
    std::mutex mutex;
    std::vector<AudioBuffer> buffers; // spans not kept
    std::vector<double> arrivals;
    // Set before the capture is opened, because the handler looks at it for each buffer. Left
    // empty, the audio is only counted.
    std::unique_ptr<AudioWriter> writer;
    std::optional<Error> error;
    // The frame index just past the latest buffer, not a sum of the sizes received: a stream whose
    // first buffer has index 480 counts those 480 too.
    qint64 frames = 0;

    // The handlers hold `this`, so a Gathered must outlive its capture. The tests declare it
    // before the capture, which is therefore destroyed first.
    CaptureHandlers handlers()
    {
        return {[this](const AudioBuffer& buffer) {
                    std::lock_guard lock(mutex);
                    buffers.push_back({{}, buffer.rate, buffer.time, buffer.frameIndex});
                    // Taken under the same lock as the buffer, so that `arrivals[i]` belongs to
                    // `buffers[i]`.
                    arrivals.push_back(monotonicSeconds());
                    frames = buffer.frameIndex + qint64(buffer.samples.size());
                    if (writer) {
                        EXPECT_TRUE(writer->append(buffer.samples).has_value());
                    }
                },
                [this](const Error& e) {
                    std::lock_guard lock(mutex);
                    error = e;
                }};
    }
    qint64 framesSoFar()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    std::optional<Error> errorSoFar()
    {
        std::lock_guard lock(mutex);
        return error;
    }
};

class MicrophoneTest : public ::testing::Test {
protected:
    TempDir dir;
    PulseMicrophone microphone;
    FfmpegAudioFiles files;
};

// Compares one sentence in two forms, the clip itself and the recording of it being played, by
// where sound begins and ends in each.
TEST_F(MicrophoneTest, SpeechPlayedIntoTheMicrophoneIsRecordedWithItsTimes)
{
    const Path clip = speech(dir);
    auto original = files.readForRecognition(clip);
    ASSERT_TRUE(original.has_value());
    const auto [clipStart, clipEnd] = soundSpan(original->samples, HeardAudio::rate);

    Gathered gathered;
    auto writer = files.createWriter(dir.file(QStringLiteral("audio.m4a")));
    ASSERT_TRUE(writer.has_value());
    // Handed over before the microphone opens, so the file holds the capture from its first buffer
    // and file time 0 is the first buffer's time.
    gathered.writer = std::move(*writer);
    auto capture = microphone.open(std::nullopt, gathered.handlers());
    ASSERT_TRUE(capture.has_value()) << capture.error().message.toStdString();
    EXPECT_EQ((*capture)->device().id, QStringLiteral("microphone"));
    // A quarter of a second is captured before playing, which leaves quiet ahead of the speech for
    // its start to be found in.
    ASSERT_TRUE(waitUntil([&] { return gathered.framesSoFar() > Microphone::rate / 4; }));

    // Read before the player starts, so the time it takes to start can only make the speech land
    // later than this.
    const double played = monotonicSeconds();
    run(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip});
    // The player has exited by now, but its last sound may still be on the way: half a second more
    // is captured before the stop.
    const qint64 until = gathered.framesSoFar() + Microphone::rate / 2;
    ASSERT_TRUE(waitUntil([&] { return gathered.framesSoFar() > until; }));
    (*capture)->stop();
    // From here the gathered fields are read without the lock, which relies on the stopped capture
    // calling no more handlers.
    ASSERT_FALSE(gathered.error.has_value());

    // Buffers of about 10 ms, each timed from the first by its frames, and each handed over soon after its
    // last sample was taken. The server hands fragments over with a jitter of some milliseconds, which the
    // estimate of the first time carries.
    ASSERT_GT(gathered.buffers.size(), 50u);
    const AudioBuffer& first = gathered.buffers.front();
    for (size_t i = 0; i < gathered.buffers.size(); ++i) {
        const AudioBuffer& b = gathered.buffers[i];
        EXPECT_DOUBLE_EQ(b.time, first.time + double(b.frameIndex - first.frameIndex) / Microphone::rate);
        // The added term is 10 ms, the nominal length of a buffer: its end may lie at most 15 ms
        // after its arrival. The next check limits the delay the other way, to 250 ms from the
        // first sample.
        EXPECT_LT(b.time + double(Microphone::rate / 100) / Microphone::rate, gathered.arrivals[i] + 0.015);
        EXPECT_GT(b.time, gathered.arrivals[i] - 0.25);
    }
    const qint64 frames = gathered.framesSoFar();
    EXPECT_LE(double(frames) / double(gathered.buffers.size()), Microphone::rate * 0.025);

    ASSERT_TRUE(gathered.writer->finish().has_value());
    auto heard = files.readForRecognition(gathered.writer->path());
    ASSERT_TRUE(heard.has_value()) << heard.error().message.toStdString();
    // `frames` is an end index, so the first buffer's index is taken off to get the length written
    // to the file.
    EXPECT_NEAR(heard->duration, double(frames - first.frameIndex) / Microphone::rate, 0.001);
    const auto [start, end] = soundSpan(heard->samples, HeardAudio::rate);
    ASSERT_GT(start, 0.0);
    // The speech lands on the capture clock where it was played, and lasts as long as it did. The spans are
    // measured in steps of 10 ms, and the server's jitter is in the first time too.
    const double spokenAt = first.time + start;
    // The bounds are uneven because the player's start only delays. With `played` at 100.0 and the
    // clip's sound starting at 0.05, the speech must begin between 100.02 and 100.55.
    EXPECT_GT(spokenAt, played + clipStart - 0.03);
    EXPECT_LT(spokenAt, played + clipStart + 0.5);
    EXPECT_NEAR(end - start, clipEnd - clipStart, 0.03);
}

// Follows one added source through its life: listed, made the default, captured from, removed, and
// then asked for in vain.
TEST_F(MicrophoneTest, DevicesLeaveOutMonitorsAndChangesAreReported)
{
    auto devices = microphone.devices();
    ASSERT_TRUE(devices.has_value()) << devices.error().message.toStdString();
    EXPECT_THAT(*devices, ::testing::Contains(AudioDevice{QStringLiteral("microphone"), QStringLiteral("Microphone")}));
    for (const AudioDevice& device : *devices)
        EXPECT_FALSE(device.id.endsWith(QStringLiteral(".monitor"))) << device.id.toStdString();
    auto chosen = microphone.defaultDevice();
    ASSERT_TRUE(chosen.has_value());
    // Two layers: the outer one fails when the question could not be answered, the inner one is
    // empty when there is no default device.
    ASSERT_TRUE(chosen->has_value());
    EXPECT_EQ((*chosen)->id, QStringLiteral("microphone"));

    std::mutex mutex;
    std::vector<DeviceChange> changes;
    auto watch = microphone.watch([&](DeviceChange change) {
        std::lock_guard lock(mutex);
        changes.push_back(change);
    });
    ASSERT_TRUE(watch.has_value()) << watch.error().message.toStdString();
    // Tells whether a change was reported at any time since the watch began; reports are never
    // cleared.
    auto seen = [&](DeviceChange change) {
        std::lock_guard lock(mutex);
        return std::find(changes.begin(), changes.end(), change) != changes.end();
    };

    // The printed index is kept to unload exactly this source later.
    const QString module =
        run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                      QStringLiteral("source_name=desk"), QStringLiteral("description=Desk")});
    ASSERT_TRUE(waitUntil([&] { return seen(DeviceChange::deviceList); }));
    // Has to come before the default is switched: a new source alone must not be reported as a new
    // default.
    EXPECT_FALSE(seen(DeviceChange::defaultInput));
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("desk")});
    ASSERT_TRUE(waitUntil([&] { return seen(DeviceChange::defaultInput); }));
    EXPECT_EQ(microphone.defaultDevice()->value().name, QStringLiteral("Desk"));

    // A chosen device that goes away ends its capture with that error.
    Gathered gathered;
    auto capture = microphone.open(QStringLiteral("desk"), gathered.handlers());
    ASSERT_TRUE(capture.has_value()) << capture.error().message.toStdString();
    EXPECT_EQ((*capture)->device().name, QStringLiteral("Desk"));
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    ASSERT_TRUE(waitUntil([&] { return gathered.errorSoFar().has_value(); }));
    EXPECT_EQ(gathered.errorSoFar()->code, MicrophoneError::deviceGone);
    // The desktop's server is shared with other tests, which expect this default.
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("microphone")});

    auto missing = microphone.open(QStringLiteral("desk"), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, MicrophoneError::noDevice);
}

// Kills a private server under a running capture and a watch, and expects each to report the loss
// on its own.
TEST_F(MicrophoneTest, ASoundServerThatDiesEndsTheCaptureWithItsError)
{
    // A server of the test's own, so that the desktop's keeps running for the other tests.
    const Path socket = dir.file(QStringLiteral("native"));
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the desktop's server holds its name there
    server.setProcessEnvironment(environment);
    // `-n` skips the default startup script, so the server has only the two modules given here.
    // Without daemonizing it stays the direct child, so the process id killed below is the
    // server's own.
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                  QStringLiteral("--log-level=0"), QStringLiteral("-L"),
                  QStringLiteral("module-native-protocol-unix socket=") + socket, QStringLiteral("-L"),
                  QStringLiteral("module-null-source source_name=lone")});
    ASSERT_TRUE(server.waitForStarted());
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
    // Unsets the variable on every way out, a failed ASSERT included, so later tests reach the
    // desktop's server again.
    struct Restore {
        ~Restore() { qunsetenv("PULSE_SERVER"); }
    } restore;
    // A started process need not be listening yet, so the device list is asked for until it is
    // answered.
    ASSERT_TRUE(waitUntil([&] { return microphone.devices().has_value(); }));

    Gathered gathered;
    auto capture = microphone.open(std::nullopt, gathered.handlers());
    ASSERT_TRUE(capture.has_value()) << capture.error().message.toStdString();
    std::atomic_bool lost = false;
    // Once true it stays true, whatever changes are reported afterwards.
    auto watch = microphone.watch([&](DeviceChange change) { lost = lost || change == DeviceChange::serverLost; });
    ASSERT_TRUE(watch.has_value());
    // Makes sure sound is flowing before the kill, so that a running capture is what gets
    // interrupted.
    ASSERT_TRUE(waitUntil([&] { return gathered.framesSoFar() > 0; }));
    ::kill(pid_t(server.processId()), SIGKILL);
    ASSERT_TRUE(server.waitForFinished());
    ASSERT_TRUE(waitUntil([&] { return gathered.errorSoFar().has_value(); }));
    EXPECT_EQ(gathered.errorSoFar()->code, MicrophoneError::serverGone);
    ASSERT_TRUE(waitUntil([&] { return lost.load(); }));
    (*capture)->stop();

    // `PULSE_SERVER` still names the dead server's socket, so opening and listing must both fail
    // for want of a server.
    auto none = microphone.open(std::nullopt, {});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().code, MicrophoneError::noServer);
    EXPECT_EQ(microphone.devices().error().code, MicrophoneError::noServer);
}

TEST_F(MicrophoneTest, AServerThatNeverAnswersIsGivenUpOn)
{
    // A socket that takes connections and says nothing.
    const Path socketPath = dir.file(QStringLiteral("silent"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the path copied below without its terminator still ends in a null byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray local = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without an `accept`, so the client
    // connects and then waits for a reply that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socketPath).toUtf8());
    const double asked = monotonicSeconds();
    auto capture = microphone.open(std::nullopt, {});
    const double answered = monotonicSeconds();
    // The variable and the socket are cleaned up before the first check on the result, which may
    // leave the test early.
    qunsetenv("PULSE_SERVER");
    ::close(listener);
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error().code, MicrophoneError::noServer);
    EXPECT_LT(answered - asked, 10.0);
}

// Records in a process of its own, so that SIGKILL, which leaves no chance to finish the file,
// strikes the writer and not the test.
TEST_F(MicrophoneTest, AWriterKilledMidTakeLeavesAllButItsLastSecond)
{
    const Path clip = speech(dir);
    const Path path = dir.file(QStringLiteral("audio.m4a"));
    QProcess recorder;
    recorder.start(QString::fromLocal8Bit(qgetenv("TOLVA_BIN_DIR")) + QStringLiteral("/tolva-dev"),
                   {QStringLiteral("record"), QStringLiteral("60"), path});
    ASSERT_TRUE(recorder.waitForStarted());
    // The recorder's first line of output serves as the sign that it is under way; the clock
    // starts after it.
    ASSERT_TRUE(waitUntil([&] { return recorder.canReadLine(); }));
    const double started = monotonicSeconds();
    run(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip});
    ASSERT_TRUE(waitUntil([&] { return monotonicSeconds() - started > 4.2; }, 20s));
    ::kill(pid_t(recorder.processId()), SIGKILL);
    const double killed = monotonicSeconds();
    ASSERT_TRUE(recorder.waitForFinished());
    // Shows that the signal ended the recorder, and that it had not exited by itself before.
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);

    auto info = files.info(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    // Killed 4.3 s after `started`, the file must be readable and last between 3.3 s and 4.4 s.
    EXPECT_GT(info->duration, killed - started - 1.0);
    EXPECT_LT(info->duration, killed - started + 0.1);
    auto heard = files.readForRecognition(path);
    ASSERT_TRUE(heard.has_value());
    // A start of -1 would mean that the file opens but holds no audible speech.
    EXPECT_GT(soundSpan(heard->samples, HeardAudio::rate).first, 0.0);
}

} // namespace
} // namespace tolva
