#pragma once

// What the ink's desktop tests look for in the windows on the screen and in the stills taken of them.
#include "platform/ScreenCapture.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace tolva::test {

/// The window on the screen whose title holds `title`.
[[nodiscard]] std::optional<ScreenWindow> windowTitled(ScreenCapture& screen, const QString& title);
[[nodiscard]] inline QRect qrect(const Rect& r) { return QRect(int(r.x), int(r.y), int(r.width), int(r.height)); }

/// Whether `c` is white, give or take what a still's compression does to it.
[[nodiscard]] inline bool isWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }
/// The share of pixels of `image` inside `r` that are not white.
[[nodiscard]] double inked(const QImage& image, const QRect& r);

} // namespace tolva::test
