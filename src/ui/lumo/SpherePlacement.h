#pragma once

#include "base/Geometry.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace tolva {

/// One screen as the lumo sees it, in Qt's global coordinates (y down).
struct SphereScreen {
    QRectF frame;
    QRectF visible; // the frame less panels and docks
    double scale = 1;
};

/// Where the lumo's panel goes: the geometry of placing it around the sphere, keeping it on a screen, and
/// finding a home when the saved one is on no screen. The anchor is the bottom centre of a resting 40-point
/// sphere in global coordinates (y down); the panel is 98 high, its bottom 20 below the anchor.
namespace SpherePlacement {

inline constexpr double panelHeight = 98;
inline constexpr double anchorLift = 20; // from the panel's bottom to the anchor
inline constexpr double centreLift = 40; // from the panel's bottom to the sphere's centre
inline constexpr double sideRoom = 20;   // on each side of the body or the label
inline constexpr double homeLift = 24;   // a new home's anchor above the bottom of the visible frame

struct Placed {
    QRectF frame;
    QPointF anchor;
};

/// The panel's width for a body or label span of `width` on a screen of `scale`: an even number of pixels.
[[nodiscard]] double panelWidth(double width, double scale);
/// The panel's frame for `anchor` and `width`, kept inside `screen`'s visible frame, and the anchor it gives.
[[nodiscard]] Placed place(QPointF anchor, double width, const SphereScreen& screen);

/// The screen the pointer is on, else the first; nothing when there is no screen at all.
[[nodiscard]] std::optional<SphereScreen> screenAt(QPointF point, const std::vector<SphereScreen>& screens);
/// Whether a resting sphere at `anchor` has its centre on some screen.
[[nodiscard]] bool onAScreen(QPointF anchor, const std::vector<SphereScreen>& screens);
/// The saved spot, when some visible frame wholly holds the sphere there.
[[nodiscard]] std::optional<QPointF> acceptedSpot(std::optional<QPointF> saved,
                                                  const std::vector<SphereScreen>& screens);
/// The spot of a first start: the middle of the visible frame, 24 above its bottom.
[[nodiscard]] QPointF defaultHome(const SphereScreen& screen);

/// The stored form of a spot (y up from the primary screen's bottom left) and back.
[[nodiscard]] Point toStored(QPointF anchor, const QRectF& primary);
[[nodiscard]] QPointF fromStored(Point stored, const QRectF& primary);

} // namespace SpherePlacement

} // namespace tolva
