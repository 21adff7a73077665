#pragma once

#include <QImage>
#include <QPoint>

namespace tolva {

/// Puts finished pixels straight into a window, beside the toolkit's own repaint. An animation that redraws
/// one small part of a window many times a second spares itself the toolkit's composition of the window and
/// the wait for the display server that comes with each of its repaints.
class WindowPixels {
public:
    virtual ~WindowPixels() = default;
    /// Shows `image` (premultiplied ARGB32, device pixels, already composed over whatever lies beneath it) at
    /// `at` in the window's own device pixels. Returns false when it cannot, and the caller repaints as usual.
    [[nodiscard]] virtual bool put(quintptr window, QPoint at, const QImage& image) = 0;
};

} // namespace tolva
