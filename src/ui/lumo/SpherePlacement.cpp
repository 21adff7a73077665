/*
 * Works out where a panel and its anchor go, as plain functions over the screens passed in.
 * place() snaps the anchor to pixels, sizes the panel, clamps it into the visible frame and
 * derives the anchor again from the result. The other functions choose a screen, check or supply a
 * spot, and convert it to and from its stored form.
 */
#include "ui/lumo/SpherePlacement.h"

#include <algorithm>
#include <cmath>

namespace tolva::SpherePlacement {
namespace {

double toPixels(double value, double scale) { return std::round(value * scale) / scale; }

double clampInto(double origin, double length, double low, double high)
{
    // When the length does not fit, the low edge wins, so the left or top stays in view.
    if (high - low <= length)
        return low;
    return std::min(std::max(origin, low), high - length);
}

bool holds(const QRectF& outer, const QRectF& inner)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() &&
           inner.bottom() <= outer.bottom();
}

// The right and bottom edges are excluded, so a point on the border shared by two adjoining
// screens belongs to just one of them.
bool containsPoint(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

// Rounds up to an even pixel count, which puts the centre on a pixel boundary: width 41 at scale 1
// needs 81 and gets 82.
double panelWidth(double width, double scale) { return std::ceil((width + 2 * sideRoom) * scale / 2) * 2 / scale; }

Placed place(QPointF anchor, double width, const SphereScreen& screen)
{
    const double s = screen.scale > 0 ? screen.scale : 1;
    const double w = panelWidth(width, s);
    const QPointF a(toPixels(anchor.x(), s), toPixels(anchor.y(), s));
    const QRectF& v = screen.visible;
    const double x = clampInto(a.x() - w / 2, w, v.left(), v.right());
    const double y = clampInto(a.y() + anchorLift - panelHeight, panelHeight, v.top(), v.bottom());
    const QRectF frame(x, y, w, panelHeight);
    // The clamp may have moved the panel, so the anchor can differ from the one asked for: with
    // the visible bottom at 1000, an anchor at y = 1000 comes back as 980.
    return {frame, QPointF(frame.center().x(), frame.bottom() - anchorLift)};
}

std::optional<SphereScreen> screenAt(QPointF point, const std::vector<SphereScreen>& screens)
{
    for (const SphereScreen& screen : screens)
        if (containsPoint(screen.frame, point))
            return screen;
    if (screens.empty())
        return std::nullopt;
    return screens.front();
}

bool onAScreen(QPointF anchor, const std::vector<SphereScreen>& screens)
{
    // The centre is 20 above the anchor, so a sphere standing on a screen's bottom edge still
    // counts.
    const QPointF centre(anchor.x(), anchor.y() - 20);
    return std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return containsPoint(s.frame, centre); });
}

std::optional<QPointF> acceptedSpot(std::optional<QPointF> saved, const std::vector<SphereScreen>& screens)
{
    if (!saved || !std::isfinite(saved->x()) || !std::isfinite(saved->y()))
        return std::nullopt;
    const QRectF sphere(saved->x() - 20, saved->y() - 40, 40, 40);
    for (const SphereScreen& screen : screens)
        if (holds(screen.visible, sphere))
            return saved;
    return std::nullopt;
}

QPointF defaultHome(const SphereScreen& screen)
{
    return {screen.visible.center().x(), screen.visible.bottom() - homeLift};
}

Point toStored(QPointF anchor, const QRectF& primary)
{
    // With the primary's bottom at 1080, y = 1000 is stored as 80, and fromStored() turns 80 back
    // into 1000.
    return {anchor.x() - primary.left(), primary.bottom() - anchor.y()};
}

QPointF fromStored(Point stored, const QRectF& primary)
{
    return {stored.x + primary.left(), primary.bottom() - stored.y};
}

} // namespace tolva::SpherePlacement
