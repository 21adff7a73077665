/*
 * Prints what the desktop and the accessibility bus report about the front window, from its
 * process down to the text, caret and page of the focused element. Each step uses the pid or
 * element reference found by the one before, so the command stops at the first that is lacking. No
 * front window gives status 1, while a window without a focused element still gives 0.
 */
#include "helpers/dev/DevCommand.h"

#include "insertion/FieldTarget.h"
#include "insertion/InsertMethod.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/x11/X11Desktop.h"

#include <cstdio>

namespace tolva::dev {
namespace {

int focus(const QStringList&)
{
    X11Desktop desktop;
    AtspiAccessibility accessibility;
    const auto front = desktop.frontWindow();
    if (!front) {
        std::puts("front: none");
        return 1;
    }
    std::printf("front: window=%llu pid=%d class=%s instance=%s\n", static_cast<unsigned long long>(front->window),
                front->pid, qPrintable(front->wmClass), qPrintable(front->wmInstance));
    std::printf("accessibility bus: %s\n", accessibility.available() ? "yes" : "no");
    for (const auto& [bus, pid] : accessibility.applications())
        std::printf("  app %s pid=%d\n", qPrintable(bus), pid);
    // Comes before the focus lookup for the same pid, so the lookup sees the application after the
    // wake.
    std::printf("wake: %d\n", static_cast<int>(accessibility.wake(front->pid)));
    const auto element = accessibility.focusedElement(front->pid);
    if (!element) {
        std::puts("element: none");
        return 0;
    }
    std::printf("element: %s %s role=%s editable=%d web=%d kind=%s\n", qPrintable(element->ref.bus),
                qPrintable(element->ref.path), qPrintable(element->role), element->editable, element->insideWebDocument,
                qPrintable(InsertMethod::name(
                    InsertMethod::inputKind({element->role, element->editable, element->insideWebDocument}))));
    // The fallbacks keep the output in shape: an unreadable text prints like an empty one, and an
    // unknown caret as -1.
    std::printf("text: %s\ncaret: %d\npage: %s\n", qPrintable(accessibility.text(element->ref).value_or(QString())),
                accessibility.caret(element->ref).value_or(-1),
                qPrintable(accessibility.pageAddress(element->ref).value_or(QStringLiteral("none"))));
    return 0;
}

} // namespace

TOLVA_DEV_COMMAND("focus", "focus", "tells the window in front and its focused element, as pasting sees them", focus);

} // namespace tolva::dev
