#pragma once

#include "base/Result.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tolva {

/// A sound input the person can pick. Sources that only echo what the computer plays are never listed.
struct AudioDevice {
    QString id;   ///< stable while the device stays attached; what Settings keeps
    QString name; ///< the device's own description, for people

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

/// One short run of captured sound, about 10 ms: mono float samples at `rate`. The samples belong to the sound
/// system and are valid only during the handler's call: copy what is kept or handed to another thread.
struct AudioBuffer {
    std::span<const float> samples;
    int rate = 0;
    /// The capture time of the first sample in CLOCK_MONOTONIC seconds. Only the stream's first buffer is
    /// measured; every later one is that time plus the frames before it over the rate, so the times of a
    /// stream never drift against its samples.
    double time = 0.0;
    /// Frames of the stream before this buffer, dropouts of the server included.
    qint64 frameIndex = 0;

    [[nodiscard]] double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }

    /// The mean power of the samples in dB of full scale; -160 for silence or no samples.
    [[nodiscard]] double decibels() const
    {
        double sum = 0.0;
        for (float s : samples)
            sum += double(s) * double(s);
        const double meanSquare = samples.empty() ? 0.0 : sum / double(samples.size());
        return meanSquare > 0.0 ? std::max(-160.0, 10.0 * std::log10(meanSquare)) : -160.0;
    }
};

/// What an open capture reports. Both are called on the sound system's own thread, one call at a time;
/// they must not block, and must not stop the capture from inside the call.
struct CaptureHandlers {
    std::function<void(const AudioBuffer&)> onBuffer;
    /// The capture ended by itself: its device went away or the sound server stopped. No buffer follows.
    std::function<void(const Error&)> onError;
};

/// A running capture. Destroying it stops it; after `stop` returns no handler runs again.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    virtual void stop() = 0;
    /// The device the capture reads, as the sound system named it when the capture began.
    [[nodiscard]] virtual AudioDevice device() const = 0;
};

/// A change the sound system announced. Delivered on its own thread. After `serverLost` the watch reports
/// nothing more: a new watch is needed once a server is back.
enum class DeviceChange { defaultInput, deviceList, serverLost };

/// Keeps a device watch alive; destroying it ends the watch, after which no change is delivered.
class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
};

/// Errors of the microphone carry this domain and one of these codes.
namespace MicrophoneError {
inline const QString domain = QStringLiteral("Microphone");
enum Code { noServer = 1, noDevice = 2, deviceGone = 3, serverGone = 4, refused = 5 };
} // namespace MicrophoneError

/// The computer's sound inputs.
class Microphone {
public:
    virtual ~Microphone() = default;

    /// The sample rate every capture delivers, whatever the device's own rate.
    static constexpr int rate = 48000;

    /// The inputs in the order the sound system lists them.
    [[nodiscard]] virtual Result<std::vector<AudioDevice>> devices() = 0;
    /// The input the system records from when nothing is chosen, or nothing when there is none.
    [[nodiscard]] virtual Result<std::optional<AudioDevice>> defaultDevice() = 0;

    /// Starts capturing from the device `id`, or from the system's default input when there is no id; the
    /// default capture follows the default input when it changes. A chosen device that is missing is an
    /// error (`noDevice`), never replaced by another. Returns once the capture runs.
    [[nodiscard]] virtual Result<std::unique_ptr<AudioCapture>> open(const std::optional<QString>& id,
                                                                     CaptureHandlers handlers) = 0;

    /// Reports changes of the default input and of the device list until the watch is destroyed.
    [[nodiscard]] virtual Result<std::unique_ptr<DeviceWatch>> watch(std::function<void(DeviceChange)> onChange) = 0;
};

} // namespace tolva
