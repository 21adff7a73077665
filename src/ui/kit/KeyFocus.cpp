#include "ui/kit/KeyFocus.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>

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

bool pressOnKey(QAbstractButton& button, const QKeyEvent& event)
{
    if (!isPress(event))
        return false;
    if (button.isEnabled())
        button.click();
    return true;
}

bool refuseClickFocus(QAbstractButton& button, const QFocusEvent& event)
{
    if (event.reason() != Qt::MouseFocusReason)
        return false;
    button.clearFocus();
    return true;
}

} // namespace tolva::KeyFocus
