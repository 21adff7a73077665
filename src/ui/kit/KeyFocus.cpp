#include "ui/kit/KeyFocus.h"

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

} // namespace tolva::KeyFocus
