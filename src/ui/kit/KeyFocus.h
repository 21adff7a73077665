#pragma once

class QAbstractButton;
class QFocusEvent;
class QKeyEvent;

namespace tolva {

/// When our own controls take the keyboard focus, and which keys press them: only under full keyboard
/// navigation (Tab), never because of a click, and Return, Space or keypad Enter without Ctrl, Alt or Super.
namespace KeyFocus {

[[nodiscard]] bool isPress(const QKeyEvent& event);
/// Presses `button` for a pressing key; true when the key was taken.
bool pressOnKey(QAbstractButton& button, const QKeyEvent& event);
/// Gives the focus back when a click brought it; true when it did.
bool refuseClickFocus(QAbstractButton& button, const QFocusEvent& event);

} // namespace KeyFocus

} // namespace tolva
