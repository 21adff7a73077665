#include "ink/DesktopSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace tolva {

ScreenSpace desktopSpace()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    // Each screen keeps its top left in desktop pixels; its size is in the toolkit's pixels.
    const double ratio = primary->devicePixelRatio();
    std::vector<Rect> screens;
    const auto add = [&](const QScreen* screen) {
        const QRect g = screen->geometry();
        screens.push_back({double(g.x()), double(g.y()), g.width() * ratio, g.height() * ratio});
    };
    add(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            add(screen);
    return {std::move(screens), ratio};
}

} // namespace tolva
