#pragma once

#include "platform/AudioFiles.h"

namespace tolva {

/// Capture audio files through FFmpeg's libraries.
class FfmpegAudioFiles final : public AudioFiles {
public:
    [[nodiscard]] Result<std::unique_ptr<AudioWriter>> createWriter(const Path& path) override;
    [[nodiscard]] Result<AudioInfo> info(const Path& path) override;
    [[nodiscard]] Result<HeardAudio> readForRecognition(const Path& path) override;
    [[nodiscard]] Result<std::vector<double>> join(const std::vector<Path>& parts, const Path& output) override;

    /// The join by decoding every part and encoding the whole anew: for parts whose packets cannot follow one
    /// another. Each part counts from its first sound to its last, exactly.
    [[nodiscard]] Result<std::vector<double>> reencode(const std::vector<Path>& parts, const Path& output);
};

} // namespace tolva
