#pragma once

#include "base/Geometry.h"

#include <atomic>
#include <vector>

namespace tolva {

/// The one conversion between the desktop's coordinates and Tolva's.
///
/// The desktop (the X root window) counts pixels y down from the top left of the whole desktop, and its primary
/// screen may lie anywhere in it. On a scaled desktop the toolkit counts in device-independent pixels instead: each
/// screen keeps its top left where the desktop has it and counts its inside `ratio` pixels to one of its own.
/// Tolva's screen coordinates are toolkit pixels y up from the bottom left of the primary screen; its window
/// coordinates, those of the window list and the stills' areas, are toolkit pixels y down from the top left of the
/// primary screen.
struct ScreenSpace {
    /// The screens in desktop pixels, the primary one first.
    std::vector<Rect> screens;
    /// Desktop pixels to one toolkit pixel (the device pixel ratio): 2 on a desktop scaled to 200 %.
    double ratio = 1;

    ScreenSpace() = default;
    ScreenSpace(std::vector<Rect> desktopScreens, double pixelRatio)
        : screens(std::move(desktopScreens)), ratio(pixelRatio > 0 ? pixelRatio : 1)
    {
    }

    /// The device pixel ratio of the desktop, which the toolkit's side of the program knows and tells once it
    /// has its screens; 1 until then.
    static void setDesktopRatio(double pixelRatio) { ratioNow().store(pixelRatio > 0 ? pixelRatio : 1); }
    [[nodiscard]] static double desktopRatio() { return ratioNow().load(); }

    [[nodiscard]] Rect primary() const { return screens.empty() ? Rect{} : screens.front(); }
    /// The primary screen's height in the toolkit's pixels: window coordinates flip to screen ones by it.
    [[nodiscard]] double primaryHeight() const { return primary().height / ratio; }

    /// A desktop point in Tolva's screen coordinates, and back.
    [[nodiscard]] Point fromDesktop(Point p) const { return fromToolkit(toolkitOf(p)); }
    [[nodiscard]] Point toDesktop(Point p) const { return desktopOf(toToolkit(p)); }
    /// A point of the toolkit's global coordinates in Tolva's screen coordinates, and back.
    [[nodiscard]] Point fromToolkit(Point q) const
    {
        const Rect p = primary();
        return {q.x - p.x, p.y + primaryHeight() - q.y};
    }
    [[nodiscard]] Point toToolkit(Point t) const
    {
        const Rect p = primary();
        return {t.x + p.x, p.y + primaryHeight() - t.y};
    }
    /// A frame of the toolkit's global coordinates in Tolva's screen coordinates.
    [[nodiscard]] Rect frameFromToolkit(const Rect& r) const
    {
        const Point bottomLeft = fromToolkit({r.x, r.maxY()});
        return {bottomLeft.x, bottomLeft.y, r.width, r.height};
    }
    /// A frame in desktop pixels in window coordinates, and back. The frame goes with the screen of its top left.
    [[nodiscard]] Rect windowFromDesktop(const Rect& r) const
    {
        const Point q = toolkitOf({r.x, r.y});
        const Rect p = primary();
        return {q.x - p.x, q.y - p.y, r.width / ratio, r.height / ratio};
    }
    [[nodiscard]] Rect desktopFromWindow(const Rect& r) const
    {
        const Rect p = primary();
        const Point d = desktopOf({r.x + p.x, r.y + p.y});
        return {d.x, d.y, r.width * ratio, r.height * ratio};
    }

private:
    static std::atomic<double>& ratioNow()
    {
        static std::atomic<double> value{1.0};
        return value;
    }

    /// The screen that holds a point; the nearest one when none does.
    template <class Frame> [[nodiscard]] Rect screenOf(Point at, Frame frame) const
    {
        if (screens.empty())
            return {};
        const Rect* best = &screens.front();
        double bestDistance = -1;
        for (const Rect& s : screens) {
            const Rect f = frame(s);
            if (f.contains(at))
                return s;
            const double dx = std::fmax(std::fmax(f.x - at.x, at.x - f.maxX()), 0.0);
            const double dy = std::fmax(std::fmax(f.y - at.y, at.y - f.maxY()), 0.0);
            const double distance = dx * dx + dy * dy;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = &s;
            }
        }
        return *best;
    }
    [[nodiscard]] Point toolkitOf(Point d) const
    {
        const Rect s = screenOf(d, [](const Rect& r) { return r; });
        return {s.x + (d.x - s.x) / ratio, s.y + (d.y - s.y) / ratio};
    }
    [[nodiscard]] Point desktopOf(Point q) const
    {
        const double k = ratio;
        const Rect s = screenOf(q, [k](const Rect& r) { return Rect{r.x, r.y, r.width / k, r.height / k}; });
        return {s.x + (q.x - s.x) * ratio, s.y + (q.y - s.y) * ratio};
    }
};

} // namespace tolva
