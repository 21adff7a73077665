/*
 * Sets up one screen's click-through ink window. Without a compositor it also keeps the window's
 * mask and visibility in step with the shape its view reports at each ink change; with one, the
 * handler returns at once and showing the window is left to its owner.
 */
#include "ink/OverlayWindow.h"

#include "ink/DrawView.h"

namespace tolva {

OverlayWindow::OverlayWindow(const QRect& frame, Point origin, bool compositing)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::Tool),
      m_shaped(!compositing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame);
    m_view = new DrawView(this);
    m_view->setGeometry(0, 0, frame.width(), frame.height());
    m_view->setScreenOrigin(origin);
    m_view->setShaped(m_shaped);
    connect(m_view, &DrawView::inkChanged, this, &OverlayWindow::inkChanged);
}

bool OverlayWindow::shaped() const { return m_shaped; }

uint32_t OverlayWindow::windowNumber() const { return uint32_t(winId()); }

void OverlayWindow::inkChanged()
{
    if (!m_shaped)
        return;
    const QRegion& shape = m_view->shape();
    // An empty mask would show the whole window: without ink the window is taken off the screen instead.
    if (shape.isEmpty()) {
        hide();
    } else {
        // The mask goes on before the window is shown, so it does not come up with the outline of
        // earlier ink.
        setMask(shape);
        show();
    }
}

} // namespace tolva
