#include "ui/kit/KeyFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

namespace tolva::KeyFocus {

bool isPress(const QKeyEvent& event)
{
    if (event.isAutoRepeat())
        return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = event.key();
    return key == Qt::Key_Return || key == Qt::Key_Space || key == Qt::Key_Enter;
}

bool pressOnKey(const QKeyEvent& event, const std::function<void()>& press)
{
    if (!isPress(event))
        return false;
    press();
    return true;
}

namespace {

/// Marks a control that Tab reached, so that it may have the focus back when its window is active again.
constexpr char reachedByKeys[] = "tolva.reachedByKeys";

} // namespace

bool refuseClickFocus(QWidget& control, const QFocusEvent& event)
{
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason: control.setProperty(reachedByKeys, true); return false;
    case Qt::ActiveWindowFocusReason:
        // A window that opens or comes forward hands the focus to its first control; only one the person
        // moved to with Tab keeps it.
        if (control.property(reachedByKeys).toBool())
            return false;
        break;
    case Qt::MouseFocusReason: break;
    default: return false;
    }
    control.setProperty(reachedByKeys, false);
    control.clearFocus();
    return true;
}

} // namespace tolva::KeyFocus
