#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace tolva {

/// Writes one take's sound as AAC in an M4A file, as it is recorded. The file is written in fragments and
/// pushed to disk at least once a second, so a process that dies mid-take leaves everything but its last
/// second readable.
class AudioWriter {
public:
    virtual ~AudioWriter() = default;

    /// Appends mono float samples at the writer's rate (48 kHz), following on from the ones before.
    [[nodiscard]] virtual Result<void> append(std::span<const float> samples) = 0;
    /// Encodes what is left and closes the file; it is whole afterwards. A second call does nothing.
    [[nodiscard]] virtual Result<void> finish() = 0;
    /// Closes the file without finishing it and removes it.
    virtual void cancel() = 0;

    /// The frames appended so far.
    [[nodiscard]] virtual qint64 frames() const = 0;
    [[nodiscard]] virtual const Path& path() const = 0;
};

/// A file's sound as it stands on disk.
struct AudioInfo {
    double duration = 0.0; ///< seconds of sound, the encoder's lead-in left out
    int rate = 0;
    int channels = 0;
};

/// Sound read for recognition: mono, 16 kHz.
struct HeardAudio {
    static constexpr int rate = 16000;
    std::vector<float> samples;
    double duration = 0.0; ///< seconds of the file's own sound; the samples cover it
};

/// Errors of audio files carry this domain and one of these codes.
namespace AudioFileError {
inline const QString domain = QStringLiteral("AudioFile");
enum Code {
    cannotOpen = 1,  ///< missing, unreadable, not a media file, or cut off before its sound begins
    noNarration = 2, ///< no audio track, or several and none of them mono
    damaged = 3,     ///< the sound cannot be decoded
    cannotWrite = 4, ///< the file cannot be created or written
    noSound = 5,     ///< a file to join holds no sound at all
};
/// The message of `noNarration`.
inline const QString noNarrationMessage = QStringLiteral("The recording has no narration track to transcribe.");
} // namespace AudioFileError

/// Capture audio files: the writer of a take, the reader behind recognition, and the join of a paused
/// take's parts. Local files only.
class AudioFiles {
public:
    virtual ~AudioFiles() = default;

    static constexpr int writerRate = 48000;
    static constexpr int writerChannels = 1;
    static constexpr int writerBitRate = 96000;

    /// Creates the file at `path` (which must not exist yet) and returns its writer.
    [[nodiscard]] virtual Result<std::unique_ptr<AudioWriter>> createWriter(const Path& path) = 0;

    /// The duration and format of the narration track: the first mono audio track, else the only one.
    [[nodiscard]] virtual Result<AudioInfo> info(const Path& path) = 0;

    /// The narration track decoded to 16 kHz mono, from its first sound: a sample's index over the rate is
    /// its time in the file. A file cut off mid-way gives what it holds up to the cut.
    [[nodiscard]] virtual Result<HeardAudio> readForRecognition(const Path& path) = 0;

    /// Writes `parts` one after the other into a new file at `output`, with no gap, and returns each part's
    /// duration as it stands there: the running sums are where each part begins in the joined sound, so a word
    /// at time t in part k lies at its start plus t. The encoders' lead-in is left out of every part. A part
    /// may end up to one encoder frame (21 ms) after its last sample, the frame's padding, which the returned
    /// duration counts. On failure `output` is removed.
    [[nodiscard]] virtual Result<std::vector<double>> join(const std::vector<Path>& parts, const Path& output) = 0;
};

} // namespace tolva
