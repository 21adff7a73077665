#pragma once

// The person's hands on the widgets of this process, for the tests that show the program's windows themselves.
// Only binaries with a QApplication include this.
#include "support/Person.h"
#include "support/Waiting.h"

#include <QWidget>
#include <QWindow>

namespace tolva::test {

/// Clicks the middle of a widget, once it is visible.
inline bool click(QWidget* widget)
{
    if (!widget || !waitUntil([&] { return widget->isVisible(); }))
        return false;
    return clickAt(widget->mapToGlobal(widget->rect().center()));
}

/// The visible button of `window` with that title, or that accessible name.
template <class Button> Button* visibleButton(QWidget* window, const QString& title)
{
    for (auto* candidate : window->findChildren<Button*>())
        if (candidate->isVisible() && (candidate->text() == title || candidate->accessibleName() == title))
            return candidate;
    return nullptr;
}

/// Whether the window is on the screen, given time.
inline bool exposed(QWidget* window)
{
    return waitUntil(
        [window] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
        std::chrono::seconds(20));
}

} // namespace tolva::test
