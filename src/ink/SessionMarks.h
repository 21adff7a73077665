#pragma once

#include "base/Geometry.h"
#include "ink/StrokeRecord.h"
#include "records/SessionManifest.h"

#include <vector>

namespace tolva {

/// Turns the strokes drawn on one screen into the marks of session.json, and gives the region a mark's images show.
namespace SessionMarks {

struct Geometry {
    Rect screenFrame;       // screen points, y up
    int64_t videoWidth = 0; // the pixel size boxes are measured in
    int64_t videoHeight = 0;
    double videoZeroHost = 0; // host seconds of recording time 0
};

/// Pixel rectangles here are y down from the frame's top left.
struct PixelRect {
    double x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] bool isEmpty() const { return !(width > 0) || !(height > 0); }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

[[nodiscard]] SessionManifest build(const std::vector<StrokeRecord>& records, const Geometry& geometry,
                                    const QString& app, double duration, const QString& startedAt);

/// The region of a mark's images: the box grown by its larger side (at least 120), at least 360 square,
/// optionally clipped to the frame and made integral.
enum class Clip { no, yes };
[[nodiscard]] PixelRect cropRegion(const std::array<int64_t, 4>& bbox, int64_t width, int64_t height, Clip clip);
[[nodiscard]] inline PixelRect cropRect(const std::array<int64_t, 4>& bbox, int64_t width, int64_t height)
{
    return cropRegion(bbox, width, height, Clip::yes);
}

/// `r` clipped to (0, 0, width, height) and grown outwards to whole pixels.
[[nodiscard]] PixelRect clippedIntegral(const PixelRect& r, double width, double height);
/// Rounds to hundredths, halves away from zero.
[[nodiscard]] double hundredths(double x);

} // namespace SessionMarks
} // namespace tolva
