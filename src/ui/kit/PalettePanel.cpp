#include "ui/kit/PalettePanel.h"

#include "platform/InputShape.h"
#include "settings/Theme.h"
#include "ui/kit/Colors.h"

#include <QPalette>
#include <QtMath>

namespace tolva {

PalettePanel::PalettePanel(PanelSurface surface, Pointer pointer)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_translucent(surface.compositing), m_inputShape(surface.inputShape), m_pointer(pointer)
{
    // The window manager never sees the panel: it cannot focus it, it is on every workspace, and nothing of
    // the desktop's own decoration or stacking rules applies to it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    } else {
        // The edge pixels of a cut window blend with this fill: the dark of the panels' bodies, never the
        // light default of ordinary windows.
        QPalette dark = palette();
        dark.setColor(QPalette::Window, qColor(Theme::graphite));
        setPalette(dark);
        setAutoFillBackground(true);
    }
    if (pointer == Pointer::passesClicks) {
        // The attribute alone stops Qt's own delivery; the flag also gives the X window an empty input shape,
        // so that clicks reach the windows below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setWindowFlag(Qt::WindowTransparentForInput);
    }
}

void PalettePanel::setShape(const QRegion& shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    applyShape();
}

void PalettePanel::applyShape()
{
    // The mask does two things: without a compositor it keeps the undrawn corners from showing black, and in
    // every case it lets clicks outside the drawing fall through to the windows below.
    if (m_translucent && m_inputShape && m_pointer == Pointer::takesClicks) {
        // Drawn whole, soft edges and shadow included; only the shape takes the pointer.
        const double scale = devicePixelRatioF();
        QVector<QRect> rects;
        for (const QRect& r : m_shape)
            rects.append(QRect(QPoint(qFloor(r.x() * scale), qFloor(r.y() * scale)),
                               QPoint(qCeil((r.right() + 1) * scale) - 1, qCeil((r.bottom() + 1) * scale) - 1)));
        if (m_shape.isEmpty())
            rects.append(QRect(0, 0, qCeil(width() * scale), qCeil(height() * scale)));
        m_inputShape->set(static_cast<quintptr>(winId()), rects);
        return;
    }
    if (m_shape.isEmpty())
        clearMask();
    else
        setMask(m_shape);
}

void PalettePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyShape();
}

void PalettePanel::keepAbove()
{
    if (isVisible())
        raise();
}

} // namespace tolva
