#pragma once

#include "base/Geometry.h"

#include <QWidget>

namespace tolva {

class DrawView;

/// The borderless overlay window of one screen: it stays above everything, lets every click through and never
/// takes the focus. Without a compositor it is cut to the shape of its ink, since a translucent window would be
/// black there.
class OverlayWindow final : public QWidget {
    Q_OBJECT
public:
    /// `frame` in Qt's screen pixels (y down); `origin` its bottom left in screen points (y up).
    OverlayWindow(const QRect& frame, Point origin, bool compositing);
    [[nodiscard]] DrawView* drawView() const { return m_view; }
    /// The window system's number of this window.
    [[nodiscard]] uint32_t windowNumber() const;
    [[nodiscard]] bool shaped() const;

private:
    void inkChanged();

    DrawView* m_view = nullptr;
    bool m_shaped = false;
};

} // namespace tolva
