#pragma once

// The person's hands on the program's pop-up menus, for the tests that show the program's windows themselves.
#include "support/Person.h"
#include "ui/kit/PaletteMenu.h"

#include <QMenu>
#include <QTimer>

#include <memory>

namespace tolva::test {

/// Clicks the row named `title` of the next menu that opens. The menu runs a loop of its own, so the click is made
/// from within it; the flag tells that it was.
inline std::shared_ptr<bool> pickOnceShown(const QString& title)
{
    auto picked = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, picked, title] {
        QMenu* menu = PaletteMenu::current();
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction* action : menu->actions())
            if (action->text() == title)
                *picked = clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
        if (!*picked)
            menu->close();
    });
    poll->start(100);
    return picked;
}

} // namespace tolva::test
