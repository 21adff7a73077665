#pragma once

#include "base/Geometry.h"
#include "platform/ScreenCapture.h"

#include <QString>

#include <set>
#include <utility>
#include <vector>

namespace tolva {

/// Which window a stroke was drawn over, and which windows lie under it.
namespace WindowUnder {

using Ids = std::set<uint32_t>;

struct Names {
    QString app;
    QString window;
    friend bool operator==(const Names&, const Names&) = default;
};

struct Under {
    std::vector<uint32_t> ids; // in the order first met
    bool desktop = false;      // the stroke lies on the desktop alone; `ids` are the desktop's windows
    friend bool operator==(const Under&, const Under&) = default;
};

/// The cores: points in window-server coordinates (y down), windows front to back, `me` this process.
[[nodiscard]] Names name(const std::vector<Point>& points, const std::vector<ScreenWindow>& windows,
                         const Ids& skipping, int32_t me);
[[nodiscard]] Under windows(const std::vector<Point>& points, const std::vector<ScreenWindow>& windows,
                            const Ids& skipping, int32_t me);

/// The same for screen points (y up), reading the window list; `primaryHeight` is the primary screen's height.
[[nodiscard]] Names name(const std::vector<Point>& screenPoints, ScreenCapture& screen, double primaryHeight,
                         const Ids& skipping);
[[nodiscard]] Under windows(const std::vector<Point>& screenPoints, ScreenCapture& screen, double primaryHeight,
                            const Ids& skipping);

/// At most 32 points spread evenly from the first to the last.
[[nodiscard]] std::vector<Point> sample(const std::vector<Point>& points);

} // namespace WindowUnder
} // namespace tolva
