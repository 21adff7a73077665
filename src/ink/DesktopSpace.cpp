#include "ink/DesktopSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace tolva {

ScreenSpace desktopSpace()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    const QRect g = primary->geometry();
    return {{double(g.x()), double(g.y()), double(g.width()), double(g.height())}};
}

} // namespace tolva
