#pragma once

#include "base/Geometry.h"

namespace tolva {

/// The one conversion between the desktop's coordinates and Tolva's. The desktop (the X root window, the
/// toolkit's screens) counts pixels y down from the top left of the whole desktop, and its primary screen may lie
/// anywhere in it. Tolva's screen coordinates are y up from the bottom left of the primary screen; its window
/// coordinates, those of the window list and the stills, are y down from the top left of the primary screen.
struct ScreenSpace {
    /// The primary screen, in desktop coordinates.
    Rect primary;

    [[nodiscard]] double bottom() const { return primary.y + primary.height; }

    [[nodiscard]] Point fromDesktop(Point p) const { return {p.x - primary.x, bottom() - p.y}; }
    [[nodiscard]] Point toDesktop(Point p) const { return {p.x + primary.x, bottom() - p.y}; }
    /// A frame in desktop coordinates as a frame in screen coordinates.
    [[nodiscard]] Rect frameFromDesktop(const Rect& r) const
    {
        return {r.x - primary.x, bottom() - r.maxY(), r.width, r.height};
    }
    /// A frame in desktop coordinates in window coordinates, and back.
    [[nodiscard]] Rect windowFromDesktop(const Rect& r) const
    {
        return {r.x - primary.x, r.y - primary.y, r.width, r.height};
    }
    [[nodiscard]] Rect desktopFromWindow(const Rect& r) const
    {
        return {r.x + primary.x, r.y + primary.y, r.width, r.height};
    }
};

} // namespace tolva
