#pragma once

#include "base/Result.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace tolva {

/// One line of text found in an image; its box is normalised to the image, y down from the top left.
struct RecognizedLine {
    QRectF box;
    QString text;
};

/// Text recognition of screen images. Any thread; slow, so never on the main thread.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    [[nodiscard]] virtual Result<std::vector<RecognizedLine>> recognize(const QImage& image) = 0;
};

/// Frames of a screen video.
class VideoFrames {
public:
    virtual ~VideoFrames() = default;
    /// The frame of the video at `path` nearest to `seconds` (within `tolerance` either way), upright.
    [[nodiscard]] virtual Result<QImage> frame(const QString& path, double seconds, double tolerance) = 0;
};

} // namespace tolva
