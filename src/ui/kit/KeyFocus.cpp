#include "ui/kit/KeyFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>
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

bool refuseClickFocus(QWidget& control, const QFocusEvent& event)
{
    if (event.reason() != Qt::MouseFocusReason)
        return false;
    control.clearFocus();
    return true;
}

} // namespace tolva::KeyFocus
