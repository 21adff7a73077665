/*
 * Connects the caller's callbacks to Qt's screen signals with `context` as the receiver, so Qt
 * drops the connections when that object is destroyed.
 */
#include "ui/kit/ScreenWatch.h"

#include <QGuiApplication>
#include <QScreen>

namespace tolva {

void followScreens(QObject* context, const std::function<void()>& changed, const std::function<void()>& removed)
{
    auto watch = [context, changed](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, changed);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The new screen is wired up before `changed` runs, so a resize that follows is already
    // caught.
    QObject::connect(app, &QGuiApplication::screenAdded, context, [watch, changed](QScreen* screen) {
        watch(screen);
        changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, removed);
}

} // namespace tolva
