#include "ui/kit/PalettePanel.h"

#include "settings/Theme.h"
#include "ui/kit/Colors.h"

#include <QPalette>

namespace tolva {
namespace {

bool& compositingFlag()
{
    static bool on = false;
    return on;
}

} // namespace

void PalettePanel::setCompositing(bool on) { compositingFlag() = on; }
bool PalettePanel::compositing() { return compositingFlag(); }

PalettePanel::PalettePanel(Pointer pointer)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_translucent(compositing()), m_pointer(pointer)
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
    if (pointer == Pointer::passesClicks)
        setAttribute(Qt::WA_TransparentForMouseEvents);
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
    if (m_shape.isEmpty())
        clearMask();
    else
        setMask(m_shape);
}

void PalettePanel::keepAbove()
{
    if (isVisible())
        raise();
}

} // namespace tolva
