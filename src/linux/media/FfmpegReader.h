#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "linux/media/FfmpegHandles.h"

#include <vector>

namespace tolva::media {

/// A narration track decoded whole.
struct Decoded {
    std::vector<float> samples; ///< mono at the rate asked for; empty when only counting
    qint64 sourceFrames = 0;    ///< frames the decoder gave, at the track's own rate
    int sourceRate = 0;
    int channels = 0;
    double start = 0.0; ///< seconds from the file's zero to the track's first sound, never below 0

    [[nodiscard]] double duration() const { return sourceRate > 0 ? double(sourceFrames) / sourceRate : 0.0; }
};

/// The index of the narration track: the first mono audio track, else the only audio track.
[[nodiscard]] Result<int> narrationTrack(const AVFormatContext& input);

/// Opens a local file for reading, no other protocol allowed, with its streams found.
[[nodiscard]] Result<InputContext> openInput(const Path& path);

enum class Samples { keep, countOnly };

/// Decodes the narration track of a local file (the first mono audio track, else the only audio track) to
/// mono float at `rate`. The decoder drops the encoder's lead-in as the file's edit list says. A file cut off
/// part-way gives what it holds before the cut.
[[nodiscard]] Result<Decoded> decodeNarration(const Path& path, int rate, Samples samples);

} // namespace tolva::media
