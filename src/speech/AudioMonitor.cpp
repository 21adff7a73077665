/*
 * Runs a level meter on a microphone across three threads. The main thread holds what is wanted
 * and the stall watch, a serial queue opens and closes the capture, and the sound thread turns
 * buffers into levels and posts them to the main thread. A start or restart goes through build,
 * which numbers the attempt, opens the capture on the queue and comes back to begin the watch or
 * report the meter dead. A timer then compares the clock with the last buffer, while device
 * changes and capture errors restart the capture or renew the watch.
 */
#include "speech/AudioMonitor.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "settings/Settings.h"

#include <algorithm>

namespace tolva {
namespace {

QString seconds(double value) { return QString::number(value, 'f', 1) + QLatin1Char('s'); }

/// A timer may not be destroyed inside its own call: it is let go on the next turn of the main loop.
void retire(std::unique_ptr<Timer> timer)
{
    // The shared pointer makes the closure copyable, which one holding a unique pointer would not
    // be.
    if (timer)
        runOnMain([gone = std::shared_ptr<Timer>(std::move(timer))] {});
}

} // namespace

std::shared_ptr<AudioMonitor> AudioMonitor::create(Microphone& microphone, Clock& clock)
{
    return std::shared_ptr<AudioMonitor>(new AudioMonitor(microphone, clock));
}

AudioMonitor::AudioMonitor(Microphone& microphone, Clock& clock)
    : m_microphone(microphone), m_clock(clock), m_queue(SerialQueue::named(".audio-monitor"))
{
}

AudioMonitor::~AudioMonitor()
{
    m_systemListeners.reset();
    m_session.reset();
}

// Spreads 45 dB evenly over the meter: -27.5 dB gives 22.5 / 45 = 0.5, and the clamp holds louder
// or quieter values at the ends.
float AudioMonitor::level(double decibels) { return float(std::clamp((decibels + 50.0) / 45.0, 0.0, 1.0)); }

// On the main thread the request is noted before this returns, though the capture is still opened
// on the queue. From elsewhere it is posted, and if the monitor is gone by then `completion` is
// not called.
void AudioMonitor::start(const std::optional<QString>& deviceUID, std::function<void(bool)> completion)
{
    if (isMainThread()) {
        startOnMain(deviceUID, std::move(completion));
        return;
    }
    runOnMain([weak = weak_from_this(), deviceUID, completion = std::move(completion)]() mutable {
        if (auto self = weak.lock())
            self->startOnMain(deviceUID, std::move(completion));
    });
}

// A fresh request gives the stall watch its one rebuild back. The device must be stored before
// build, which copies it for the queue.
void AudioMonitor::startOnMain(const std::optional<QString>& deviceUID, std::function<void(bool)> completion)
{
    m_desired = true;
    m_currentUID = deviceUID;
    m_retried = false;
    installSystemListeners();
    build(std::move(completion));
}

void AudioMonitor::installSystemListeners()
{
    if (m_systemListeners)
        return;
    // With no sound server there is nothing to follow yet; the next start tries again.
    auto watch = m_microphone.watch([weak = weak_from_this()](DeviceChange change) {
        runOnMain([weak, change] {
            if (auto self = weak.lock())
                self->systemChanged(change);
        });
    });
    if (watch)
        m_systemListeners = std::move(*watch);
}

// Opens a capture for m_currentUID and settles the result on the main thread. The watchdog calls
// this directly instead of startOnMain, so that m_retried stays set and a second stall is reported
// rather than rebuilt.
void AudioMonitor::build(std::function<void(bool)> then)
{
    const quint64 serial = ++m_serial;
    m_queue.async([weak = weak_from_this(), uid = m_currentUID, serial, then = std::move(then)]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        const bool started = self->startOnQueue(uid, serial);
        runOnMain([weak, started, serial, then = std::move(then)] {
            auto self = weak.lock();
            if (!self)
                return;
            if (!self->m_desired) {
                // Stopped while the capture was being built: it goes at once, and nothing watches it.
                if (started)
                    self->m_queue.async([weak] {
                        if (auto self = weak.lock())
                            self->stopOnQueue();
                    });
                if (then)
                    then(false);
                return;
            }
            // If a newer build was asked for meanwhile, that one decides about the watch; this one
            // still answers its own caller.
            if (serial == self->m_serial) {
                if (started)
                    self->beginWatch();
                else
                    self->markDead();
            }
            if (then)
                then(started);
        });
    });
}

bool AudioMonitor::startOnQueue(const std::optional<QString>& deviceUID, quint64 serial)
{
    // The old capture is closed first, so the monitor never holds two, and a failed start leaves
    // none.
    stopOnQueue();
    const QString label = deviceUID.value_or(QStringLiteral("default"));
    if (!deviceUID) {
        auto chosen = m_microphone.defaultDevice();
        if (!chosen || !chosen->has_value()) {
            Log::write(QStringLiteral("monitor: no capture device for default"));
            return false;
        }
    }
    CaptureHandlers handlers;
    auto weak = weak_from_this();
    // These run on the sound thread: they only hand over to the main thread, never keep the monitor alive.
    handlers.onBuffer = [weak](const AudioBuffer& buffer) {
        // The level is worked out on the sound thread, so just a number crosses over and the
        // buffer need not outlive the call.
        runOnMain([weak, level = level(buffer.decibels())] {
            if (auto self = weak.lock())
                self->bufferArrived(level);
        });
    };
    // The serial travels with the error so that the main thread can tell a replaced capture's
    // error from the current one's.
    handlers.onError = [weak, serial](const Error& error) {
        runOnMain([weak, serial, error] {
            if (auto self = weak.lock())
                self->captureFailed(serial, error);
        });
    };
    auto capture = m_microphone.open(deviceUID, std::move(handlers));
    if (!capture) {
        if (capture.error().is(MicrophoneError::domain, MicrophoneError::noDevice))
            Log::write(QStringLiteral("monitor: no capture device for ") + label);
        else
            Log::write(QStringLiteral("monitor: no input for ") + label + QStringLiteral(": ") +
                       capture.error().message);
        return false;
    }
    m_session = std::move(*capture);
    m_hasSession = true;
    return true;
}

void AudioMonitor::stopOnQueue(Level level)
{
    // A stop drops the level to 0 even without a session: a meter left standing would say the microphone hears.
    if (!m_session && level == Level::keep)
        return;
    // A rebuild passes here as well, so the meter falls to 0 until the new capture delivers.
    m_session.reset();
    m_hasSession = false;
    runOnMain([weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && self->onLevel)
            self->onLevel(0.0f);
    });
}

void AudioMonitor::stop()
{
    auto body = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the teardown is queued: a build on its way sees it and closes its
        // capture, and a restart timer that fires later does nothing.
        self->m_desired = false;
        self->endWatch();
        self->m_queue.async([weak] {
            if (auto self = weak.lock())
                self->stopOnQueue(Level::drop);
        });
    };
    if (isMainThread())
        body();
    else
        runOnMain(body);
}

void AudioMonitor::bufferArrived(float level)
{
    m_lastBuffer = m_clock.hostTime();
    if (onLevel)
        onLevel(level);
}

// Starts the stall watch after a build that worked. With no last buffer the longer start limit
// applies, and m_lastRebuild opens the cooldown that scheduleRestart checks.
void AudioMonitor::beginWatch()
{
    m_startedAt = m_clock.hostTime();
    m_lastRebuild = m_startedAt;
    m_lastBuffer.reset();
    m_watching = true;
    retire(std::move(m_watchdog));
    scheduleTick();
}

void AudioMonitor::scheduleTick()
{
    // Each tick arms the next, and does so before it looks at the buffers: onHealth may call stop,
    // which must find the new timer to retire it, or the ticks would go on.
    m_watchdog = m_clock.after(tickInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            retire(std::move(self->m_watchdog));
            self->scheduleTick();
            self->watchdogTick();
        }
    });
}

QString AudioMonitor::currentLabel() const { return m_currentUID.value_or(QStringLiteral("default")); }

// Judges the silence since the last buffer, or since the start while none has come. With the last
// buffer at 10.0, a look at 11.5 finds 1.5 s and passes, and one at 12.0 finds 2.0 s and acts. The
// first stall rebuilds; a later one reports the meter dead but keeps watching, so a late buffer
// can still revive it.
void AudioMonitor::watchdogTick()
{
    if (!m_watching || !m_startedAt)
        return;
    const double reference = m_lastBuffer.value_or(*m_startedAt);
    const double limit = m_lastBuffer ? 1.5 : 2.0;
    const double elapsed = m_clock.hostTime() - reference;
    if (elapsed > limit) {
        if (!m_retried) {
            m_retried = true;
            // Ticks during the rebuild do nothing; beginWatch turns the watch on again.
            m_watching = false;
            Log::write(QStringLiteral("monitor: no audio from ") + currentLabel() + QLatin1Char(' ') +
                       seconds(elapsed) + QStringLiteral(" after start — restarting once"));
            build({});
        } else if (m_healthy) {
            m_healthy = false;
            Log::write(QStringLiteral("monitor: session live on ") + currentLabel() +
                       QStringLiteral(" but no buffers after ") + seconds(elapsed) +
                       QStringLiteral(" — meter dead, no error reported"));
            if (onHealth)
                onHealth(false);
        }
        return;
    }
    // Healthy again only on the evidence of a buffer, not for want of a stall yet.
    if (m_lastBuffer)
        reportHealth(true);
}

void AudioMonitor::clearWatch()
{
    m_watching = false;
    retire(std::move(m_watchdog));
    m_startedAt.reset();
    m_lastBuffer.reset();
}

void AudioMonitor::reportHealth(bool healthy)
{
    if (m_healthy == healthy)
        return;
    m_healthy = healthy;
    if (onHealth)
        onHealth(healthy);
}

// For a capture that did not start. No watch is left, so it takes a new start or a device change
// to bring the meter back.
void AudioMonitor::markDead()
{
    clearWatch();
    reportHealth(false);
}

// A stopped meter is not a dead one, so an earlier bad report is taken back.
void AudioMonitor::endWatch()
{
    clearWatch();
    reportHealth(true);
}

// Gives the running capture two seconds from now to deliver, and one rebuild if it does not.
void AudioMonitor::rearmWatch(const QString& reason)
{
    if (!m_desired || !m_watching)
        return;
    m_startedAt = m_clock.hostTime();
    m_lastBuffer.reset();
    m_retried = false;
    Log::write(QStringLiteral("monitor: ") + reason + QStringLiteral(" — watching for stall"));
}

// Restarts after a device change, with one restart waiting at a time. After a rebuild at 10.0, a
// change at 11.2 falls in the cooldown and merely renews the watch, while one at 12.5 restarts at
// about 12.8. Further changes within those 0.3 s share that restart.
void AudioMonitor::scheduleRestart(const QString& reason)
{
    if (!m_desired || m_restartPending)
        return;
    if (m_lastRebuild && m_clock.hostTime() - *m_lastRebuild < 2.0) {
        rearmWatch(reason + QStringLiteral(" (cooldown)"));
        return;
    }
    m_restartPending = true;
    // Keeps the watchdog from starting a rebuild of its own during the wait.
    m_watching = false;
    Log::write(QStringLiteral("monitor: ") + reason + QStringLiteral(" — restarting"));
    // The timer replaced here has already fired, since m_restartPending turns away a second
    // request while one waits.
    m_restartTimer = m_clock.after(0.3, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_restartPending = false;
        if (self->m_desired) {
            // Set here as well as in beginWatch, so that the cooldown also covers a build that is
            // still under way or fails.
            self->m_lastRebuild = self->m_clock.hostTime();
            self->startOnMain(self->m_currentUID, {});
        }
    });
}

void AudioMonitor::systemChanged(DeviceChange change)
{
    switch (change) {
    case DeviceChange::defaultInput:
        if (!m_currentUID)
            scheduleRestart(QStringLiteral("default input changed"));
        break;
    case DeviceChange::deviceList:
        // A capture that works is left alone when devices come and go; a dead or absent one gets
        // another try.
        if (!m_healthy || !m_hasSession)
            scheduleRestart(QStringLiteral("device list changed"));
        break;
    case DeviceChange::serverLost:
        // The watch ended with its server; the next start watches anew. The capture reports its own end.
        m_systemListeners.reset();
        break;
    }
}

// An error does not rebuild at once: it renews the watch, and if no buffer follows, the watchdog
// rebuilds.
void AudioMonitor::captureFailed(quint64 serial, const Error& error)
{
    if (serial != m_serial)
        return;
    if (error.is(MicrophoneError::domain, MicrophoneError::deviceGone))
        rearmWatch(QStringLiteral("capture device disconnected"));
    else
        rearmWatch(QStringLiteral("session runtime error (") +
                   (error.message.isEmpty() ? QStringLiteral("unknown") : error.message) + QLatin1Char(')'));
}

std::vector<AudioDevice> AudioMonitor::inputDevices(Microphone& microphone)
{
    auto devices = microphone.devices();
    return devices ? std::move(*devices) : std::vector<AudioDevice>{};
}

// Goes by the saved choice, not by the device a running monitor uses. A chosen microphone that is
// not attached falls through to the default input.
QString AudioMonitor::currentDeviceName(Microphone& microphone)
{
    if (const auto uid = Settings::micDeviceUID()) {
        for (const AudioDevice& device : inputDevices(microphone)) {
            if (device.id == *uid)
                return device.name;
        }
    }
    if (auto chosen = microphone.defaultDevice(); chosen && chosen->has_value())
        return QStringLiteral("System Default (") + (*chosen)->name + QLatin1Char(')');
    return QStringLiteral("No microphone");
}

} // namespace tolva
