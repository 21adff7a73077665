#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace tolva {

/// One audio buffer that the writer took, as the controller sees it.
struct TakeBuffer {
    double time = 0;     ///< host-clock seconds of its first frame
    double duration = 0; ///< seconds; 0 or less when unknown
    int64_t frames = 0;
    std::span<const float> samples; ///< mono 32-bit float samples, empty when the format is another
    float channelDb = -160;         ///< the microphone's own average power reading
};

/// A stretch being recorded: the microphone session and the AAC writer of one audio file.
class AudioStretch {
public:
    virtual ~AudioStretch() = default;
    /// Closes the file; `done` is called once, on any thread, with whether the file is whole.
    virtual void finish(std::function<void(bool whole, QString error)> done) = 0;
    /// Stops the microphone and drops the file unfinished.
    virtual void cancel() = 0;
};

enum class MicAccess { authorized, notDetermined, denied };

/// The microphone and the audio file of a take (48 kHz mono AAC at 96 kbit/s in an M4A file).
class CaptureAudio {
public:
    virtual ~CaptureAudio() = default;
    static constexpr int noDevice = 1; ///< the error code of `open` when there is no microphone

    [[nodiscard]] virtual MicAccess access() = 0;
    /// Asks the person; `answer` runs on the main thread.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
    /// Opens the chosen microphone (or the default one), makes the writer of `file` and starts the session.
    /// The file's time starts at the first buffer. Every buffer the microphone gives is handed to `sink`, on the
    /// audio thread, in order, also one that could not be appended to the file (a full disk): the take then
    /// knows it was spoken to. May block while the session starts.
    [[nodiscard]] virtual Result<std::unique_ptr<AudioStretch>>
    open(const Path& file, const std::optional<QString>& deviceUID, std::function<void(const TakeBuffer&)> sink) = 0;
};

} // namespace tolva
