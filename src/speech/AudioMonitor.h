#pragma once

#include "platform/Microphone.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolva {

class Clock;
class SerialQueue;
class Timer;

/// The microphone's level while no capture runs, for the settings page's sound check. It opens a capture of
/// its own, turns each buffer into a level from 0 to 1 on the main thread, and watches that buffers keep
/// coming: a capture that goes quiet is rebuilt once, and if it stays quiet the meter is reported dead. It
/// follows the system's default input and device list, and a capture that ends with an error.
///
/// Made with `create`; every callback from another thread or a timer holds it weakly.
class AudioMonitor : public std::enable_shared_from_this<AudioMonitor> {
public:
    [[nodiscard]] static std::shared_ptr<AudioMonitor> create(Microphone& microphone, Clock& clock);
    ~AudioMonitor();
    AudioMonitor(const AudioMonitor&) = delete;
    AudioMonitor& operator=(const AudioMonitor&) = delete;

    /// Main thread; set before or after `start`.
    std::function<void(float level)> onLevel;
    /// Main thread; true once the meter gets audio again, false when it does not.
    std::function<void(bool healthy)> onHealth;

    /// Opens the microphone `deviceUID`, or the system's default input when there is none; any thread. Each
    /// call rebuilds the capture. `completion` receives on the main thread whether the capture started.
    void start(const std::optional<QString>& deviceUID, std::function<void(bool started)> completion = {});
    /// Stops the capture and the watch; any thread.
    void stop();

    /// The inputs as the system lists them; empty when the sound server does not answer.
    [[nodiscard]] static std::vector<AudioDevice> inputDevices(Microphone& microphone);
    /// The label of the chosen microphone: its name when it is attached, else "System Default (" + the default
    /// input's name + ")", else "No microphone".
    [[nodiscard]] static QString currentDeviceName(Microphone& microphone);

    /// The level of a buffer of `decibels` mean power: -50 dB and below give 0, -5 dB and above give 1.
    [[nodiscard]] static float level(double decibels);

    /// Seconds between two looks at the stall watch.
    static constexpr double tickInterval = 0.5;

private:
    AudioMonitor(Microphone& microphone, Clock& clock);

    // Main thread.
    void startOnMain(const std::optional<QString>& deviceUID, std::function<void(bool)> completion);
    void installSystemListeners();
    void build(std::function<void(bool)> then);
    void beginWatch();
    void scheduleTick();
    void watchdogTick();
    void clearWatch();
    void reportHealth(bool healthy);
    void markDead();
    void endWatch();
    void rearmWatch(const QString& reason);
    void scheduleRestart(const QString& reason);
    void systemChanged(DeviceChange change);
    void captureFailed(quint64 serial, const Error& error);
    void bufferArrived(float level);
    [[nodiscard]] QString currentLabel() const;

    // The build queue.
    [[nodiscard]] bool startOnQueue(const std::optional<QString>& deviceUID, quint64 serial);
    /// Whether a teardown without a session still reports the level 0, as a stop does.
    enum class Level { keep, drop };
    void stopOnQueue(Level level = Level::keep);

    Microphone& m_microphone;
    Clock& m_clock;
    SerialQueue& m_queue;

    std::optional<double> m_startedAt;
    std::optional<double> m_lastBuffer;
    bool m_watching = false;
    bool m_healthy = true;
    bool m_retried = false;
    std::optional<QString> m_currentUID;
    std::unique_ptr<Timer> m_watchdog;
    bool m_desired = false;
    bool m_restartPending = false;
    std::unique_ptr<Timer> m_restartTimer;
    std::unique_ptr<DeviceWatch> m_systemListeners;
    std::optional<double> m_lastRebuild;
    quint64 m_serial = 0; // the newest capture asked for; errors of older ones are let go

    // The build queue alone touches the capture; the main thread asks only whether there is one.
    std::unique_ptr<AudioCapture> m_session;
    std::atomic_bool m_hasSession = false;
};

} // namespace tolva
