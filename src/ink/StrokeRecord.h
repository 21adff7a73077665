#pragma once

#include "base/Geometry.h"

#include <QString>

#include <vector>

namespace tolva {

/// One finished ink stroke of a capture.
struct StrokeRecord {
    std::vector<Point> points; // screen points, y up from the primary screen's bottom left, in drawing order
    double width = 0;          // pen width in points
    QString colorHex;          // "#RRGGBB"
    double start = 0;          // the take's clock: host seconds less the pause shift
    double end = 0;
    QString app;    // owner of the window drawn over; empty when none was found
    QString window; // its title
    friend bool operator==(const StrokeRecord&, const StrokeRecord&) = default;
};

} // namespace tolva
