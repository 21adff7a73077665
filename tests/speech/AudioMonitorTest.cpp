/*
 * Drives AudioMonitor with a fake sound system and a clock moved by hand, so stalls, restarts and
 * lost devices happen at exact times without hardware. A test starts the monitor, feeds buffers or
 * device changes through FakeMicrophone, then moves time on with advance(), which calls settle()
 * after each tick. Work crosses between the monitor's serial queue and the main thread, so results
 * are read only after settle() or waitUntil() has let those hops run. What the tests judge is the
 * number of opens, the levels and health values reported, and the lines in a temporary log.
 */
#include "speech/AudioMonitor.h"

#include "base/Files.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <cmath>
#include <mutex>

namespace tolva {
namespace {

using test::ManualClock;
using test::TempDir;
using test::waitUntil;

/// A sound system whose devices, buffers and changes the test makes. Captures open on the monitor's queue.
class FakeMicrophone final : public Microphone {
public:
    // Stands for one running capture. The fake keeps a plain pointer to the latest one, and
    // stop(), which the destructor also calls, withdraws it under the owner's mutex.
    struct Capture final : AudioCapture {
        FakeMicrophone* owner;
        AudioDevice chosen;
        explicit Capture(FakeMicrophone* o, AudioDevice d) : owner(o), chosen(std::move(d)) {}
        ~Capture() override { stop(); }
        void stop() override
        {
            std::lock_guard lock(owner->mutex);
            // During a rebuild the new capture may be open before the old one is destroyed;
            // without this check the old one would clear its successor.
            if (owner->current == this)
                owner->current = nullptr;
        }
        [[nodiscard]] AudioDevice device() const override { return chosen; }
    };
    struct Watch final : DeviceWatch {};

    Result<std::vector<AudioDevice>> devices() override
    {
        std::lock_guard lock(mutex);
        return list;
    }
    Result<std::optional<AudioDevice>> defaultDevice() override
    {
        std::lock_guard lock(mutex);
        return fallback;
    }
    // An empty id opens the default device, or a blank AudioDevice when there is none; an id that
    // is not in the list fails with noDevice.
    Result<std::unique_ptr<AudioCapture>> open(const std::optional<QString>& id, CaptureHandlers handlers) override
    {
        std::lock_guard lock(mutex);
        // Counted before the lookup, so a failed open counts too.
        ++opens;
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const AudioDevice& d) { return id && d.id == *id; });
        if (id && found == list.end())
            return failure(Error{MicrophoneError::domain, MicrophoneError::noDevice, QStringLiteral("gone")});
        auto capture = std::make_unique<Capture>(this, id ? *found : fallback.value_or(AudioDevice{}));
        current = capture.get();
        // The parameter hides the member of the same name, hence the this.
        this->handlers = std::move(handlers);
        return std::unique_ptr<AudioCapture>(std::move(capture));
    }
    Result<std::unique_ptr<DeviceWatch>> watch(std::function<void(DeviceChange)> onChange) override
    {
        std::lock_guard lock(mutex);
        ++watches;
        watcher = std::move(onChange);
        return std::unique_ptr<DeviceWatch>(std::make_unique<Watch>());
    }

    /// One 10 ms buffer of a steady level of `db`, from the running capture.
    void buffer(double db)
    {
        // A constant signal has its own amplitude as its effective level: -20 dB gives samples of
        // 0.1, and -27.5 dB about 0.042.
        std::vector<float> samples(480, float(std::pow(10.0, db / 20.0)));
        std::lock_guard lock(mutex);
        ASSERT_TRUE(current);
        // The handler runs with the mutex held, and std::mutex is not recursive, so it must not
        // call back into this class on the same thread.
        handlers.onBuffer(AudioBuffer{samples, rate, 0.0, 0});
    }
    void announce(DeviceChange change)
    {
        std::lock_guard lock(mutex);
        // Needs an earlier start that set the watcher; calling an empty std::function throws.
        watcher(change);
    }
    [[nodiscard]] int openCount()
    {
        std::lock_guard lock(mutex);
        return opens;
    }
    [[nodiscard]] bool running()
    {
        std::lock_guard lock(mutex);
        return current != nullptr;
    }

    // Guards the fields below, which the monitor's queue and the test's thread both reach.
    std::mutex mutex;
    std::vector<AudioDevice> list{{QStringLiteral("microphone"), QStringLiteral("Microphone")},
                                  {QStringLiteral("usb-1"), QStringLiteral("Desk Microphone")}};
    // Members are initialised in declaration order, so the list must stand above this one.
    std::optional<AudioDevice> fallback = list.front();
    int opens = 0;
    int watches = 0;
    // Not owned: the monitor holds the capture, and this is null while none runs.
    Capture* current = nullptr;
    CaptureHandlers handlers;
    std::function<void(DeviceChange)> watcher;
};

/// Lets every hop between the monitor's queue and the main thread run.
void settle()
{
    // One round empties the queue and then runs what it posted to the main thread, which may queue
    // more work; repeating it follows such a chain through several hops.
    for (int i = 0; i < 5; ++i) {
        SerialQueue::named(".audio-monitor").sync([] {});
        QCoreApplication::processEvents();
    }
}

class AudioMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::setPath(dir.file(QStringLiteral("Tolva.log")));
        monitor = AudioMonitor::create(microphone, clock);
        monitor->onLevel = [this](float level) { levels.push_back(level); };
        monitor->onHealth = [this](bool healthy) { health.push_back(healthy); };
    }
    void TearDown() override
    {
        // The monitor goes first, then the work still under way runs while the vectors its
        // callbacks write to are alive.
        monitor.reset();
        settle();
    }

    /// Starts and waits for the answer.
    bool start(const std::optional<QString>& uid = std::nullopt)
    {
        std::optional<bool> answer;
        monitor->start(uid, [&](bool started) { answer = started; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }
    /// Moves time on in ticks, letting any rebuild land between them.
    void advance(double seconds)
    {
        // The small margin keeps a rounding error in the sum from adding a tick: 2.5 seconds make
        // exactly ten.
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            clock.advance(0.25);
            settle();
        }
    }
    [[nodiscard]] QStringList logLines()
    {
        // Lines may still be waiting to be written, so they are flushed before the file is read.
        Log::flush();
        return QString::fromUtf8(Files::read(dir.file(QStringLiteral("Tolva.log"))).value_or(QByteArray()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    [[nodiscard]] int linesEndingWith(const QString& end)
    {
        int count = 0;
        for (const QString& line : logLines())
            count += line.endsWith(end) ? 1 : 0;
        return count;
    }

    TempDir dir;
    ManualClock clock;
    FakeMicrophone microphone;
    std::shared_ptr<AudioMonitor> monitor;
    std::vector<float> levels;
    std::vector<bool> health;
};

TEST(AudioMonitorLevel, MapsPowerOntoTheMeter)
{
    // The scale is linear from -50 to -5 dB and clamped outside it: -27.5 gives (-27.5 + 50) / 45
    // = 0.5.
    const std::pair<double, float> cases[] = {{-160, 0.0f}, {-50, 0.0f}, {-27.5, 0.5f}, {-5, 1.0f}, {0, 1.0f}};
    for (const auto& [db, level] : cases)
        EXPECT_FLOAT_EQ(AudioMonitor::level(db), level) << db;
}

TEST_F(AudioMonitorTest, BuffersReachTheMeterOnTheMainThread)
{
    ASSERT_TRUE(start());
    microphone.buffer(-27.5);
    ASSERT_TRUE(waitUntil([&] { return !levels.empty(); }));
    EXPECT_NEAR(levels.back(), 0.5f, 0.01f);
    monitor->stop();
    settle();
    EXPECT_EQ(levels.back(), 0.0f);
    EXPECT_FALSE(microphone.running());
}

TEST_F(AudioMonitorTest, ASilentCaptureIsRebuiltOnceThenReportedDeadAndRecovers)
{
    ASSERT_TRUE(start());
    // No buffer has come for 2.5 seconds, so the capture is opened a second time, but health is
    // not reported yet.
    advance(2.5);
    EXPECT_EQ(microphone.openCount(), 2);
    EXPECT_EQ(linesEndingWith(QStringLiteral(" after start — restarting once")), 1);
    EXPECT_TRUE(health.empty());

    // The rebuilt capture gets its own window; when that passes in silence too, there is no third
    // open, only the report.
    advance(2.5);
    EXPECT_EQ(microphone.openCount(), 2);
    EXPECT_EQ(health, std::vector<bool>{false});
    EXPECT_EQ(linesEndingWith(QStringLiteral(" — meter dead, no error reported")), 1);
    advance(2.0);
    EXPECT_EQ(health, std::vector<bool>{false}); // said once, not on every tick

    microphone.buffer(-20);
    settle();
    advance(0.5);
    EXPECT_EQ(health, (std::vector<bool>{false, true}));
}

TEST_F(AudioMonitorTest, AGapAfterBuffersFlowedStartsTheSameSequence)
{
    ASSERT_TRUE(start());
    for (int i = 0; i < 4; ++i) {
        microphone.buffer(-20);
        settle();
        advance(0.5);
    }
    // Two seconds have passed, but the last buffer is only 0.5 old, so nothing is rebuilt. The
    // next two seconds stretch the gap to 2.5.
    EXPECT_EQ(microphone.openCount(), 1);
    advance(2.0);
    EXPECT_EQ(microphone.openCount(), 2);
}

TEST_F(AudioMonitorTest, HealthComesBackOnlyWithABuffer)
{
    // This id is not in the fake's list, so the open fails and the monitor reports bad health at
    // once, without waiting for a stall.
    EXPECT_FALSE(start(QStringLiteral("usb-9")));
    EXPECT_EQ(health, std::vector<bool>{false});
    EXPECT_EQ(linesEndingWith(QStringLiteral("monitor: no capture device for usb-9")), 1);

    ASSERT_TRUE(start(QStringLiteral("usb-1")));
    advance(1.0);
    EXPECT_EQ(health, std::vector<bool>{false}); // a capture that has given nothing yet is not healthy
    microphone.buffer(-20);
    settle();
    advance(0.5);
    EXPECT_EQ(health, (std::vector<bool>{false, true}));
}

TEST_F(AudioMonitorTest, AStopWhileTheCaptureIsBuiltLeavesNothingRunning)
{
    std::optional<bool> answer;
    monitor->start(std::nullopt, [&](bool started) { answer = started; });
    // Called before the main thread has handled any answer, so the start must end as refused even
    // though the device was opened.
    monitor->stop();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // Long enough for both stall windows, so a watch left running would show up as a second open.
    advance(5.0);
    EXPECT_EQ(microphone.openCount(), 1);
    EXPECT_FALSE(microphone.running());
}

TEST_F(AudioMonitorTest, DefaultInputChangesRestartWithACooldown)
{
    ASSERT_TRUE(start());
    advance(2.25 - 0.25); // past the cooldown of the first build, buffers flowing
    // This buffer ends the silence since the start; otherwise the stall rule could rebuild as well
    // and spoil the count of two.
    microphone.buffer(-20);
    settle();
    microphone.announce(DeviceChange::defaultInput);
    settle();
    advance(0.5);
    EXPECT_EQ(microphone.openCount(), 2);
    EXPECT_EQ(linesEndingWith(QStringLiteral("monitor: default input changed — restarting")), 1);

    // Together with the half second above, this puts the second change 1.25 seconds after the
    // restart, still inside the cooldown, so it is logged but opens nothing.
    advance(0.75);
    microphone.announce(DeviceChange::defaultInput);
    settle();
    advance(0.5);
    EXPECT_EQ(microphone.openCount(), 2);
    EXPECT_EQ(linesEndingWith(QStringLiteral("monitor: default input changed (cooldown) — watching for stall")), 1);
}

TEST_F(AudioMonitorTest, AChosenMicrophoneIgnoresTheDefault)
{
    ASSERT_TRUE(start(QStringLiteral("usb-1")));
    microphone.buffer(-20);
    settle();
    advance(1.0);
    microphone.announce(DeviceChange::defaultInput);
    settle();
    advance(0.5);
    EXPECT_EQ(microphone.openCount(), 1);
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(QStringLiteral("default input changed"))) << line.toStdString();
}

TEST_F(AudioMonitorTest, ACaptureThatFailsRearmsTheWatch)
{
    ASSERT_TRUE(start());
    advance(1.5);
    {
        // The handlers are shared with the queue that opens captures, so the test takes the same
        // lock as buffer() does.
        std::lock_guard lock(microphone.mutex);
        microphone.handlers.onError(Error{MicrophoneError::domain, MicrophoneError::deviceGone, QStringLiteral("x")});
    }
    settle();
    EXPECT_EQ(linesEndingWith(QStringLiteral("monitor: capture device disconnected — watching for stall")), 1);
    // Three seconds since the start but only 1.5 since the error; one more second makes 2.5 and
    // brings the rebuild.
    advance(1.5); // the window began again: no stall yet
    EXPECT_EQ(microphone.openCount(), 1);
    advance(1.0);
    EXPECT_EQ(microphone.openCount(), 2);
}

TEST_F(AudioMonitorTest, TheSystemIsWatchedOnceUntilItsServerIsLost)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(start());
    EXPECT_EQ(microphone.watches, 1);
    // Losing the server ends the old watch, so the next start has to ask for a new one.
    microphone.announce(DeviceChange::serverLost);
    settle();
    ASSERT_TRUE(start());
    EXPECT_EQ(microphone.watches, 2);
}

TEST_F(AudioMonitorTest, StopAfterADeadReportRestoresHealthAndLevel)
{
    EXPECT_FALSE(start(QStringLiteral("usb-9")));
    // Emptied so that whatever arrives next comes from the stop.
    levels.clear();
    monitor->stop();
    settle();
    EXPECT_EQ(health, (std::vector<bool>{false, true}));
    ASSERT_TRUE(waitUntil([&] { return !levels.empty(); }));
    EXPECT_EQ(levels.back(), 0.0f);
}

TEST_F(AudioMonitorTest, TheChosenMicrophonesLabel)
{
    SettingsStore store(dir.file(QStringLiteral("settings.json")));
    SettingsStore::overrideStandard(&store);
    Settings::setDeviceLookup({});
    // Declared after the store, so it is destroyed first and the override is gone before the store
    // is. It also runs when a test leaves early.
    struct Restore {
        ~Restore() { SettingsStore::overrideStandard(nullptr); }
    } restore;

    Settings::setMicDeviceUID(QStringLiteral("usb-1"));
    EXPECT_EQ(AudioMonitor::currentDeviceName(microphone), QStringLiteral("Desk Microphone"));
    // A chosen microphone that is absent falls back to the default device, whose name is shown in
    // brackets.
    Settings::setMicDeviceUID(QStringLiteral("usb-9"));
    EXPECT_EQ(AudioMonitor::currentDeviceName(microphone), QStringLiteral("System Default (Microphone)"));
    // Without a default the label says so, although the list still holds two devices.
    microphone.fallback.reset();
    EXPECT_EQ(AudioMonitor::currentDeviceName(microphone), QStringLiteral("No microphone"));
    EXPECT_EQ(AudioMonitor::inputDevices(microphone).size(), 2u);
}

} // namespace
} // namespace tolva
