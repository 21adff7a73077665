#pragma once

#include "platform/TextRecognizer.h"

namespace tolva {

/// Frames of a local screen video, decoded with FFmpeg and turned upright as the video asks.
class FfmpegVideoFrames final : public VideoFrames {
public:
    [[nodiscard]] Result<QImage> frame(const QString& path, double seconds, double tolerance) override;
};

} // namespace tolva
