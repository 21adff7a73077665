#pragma once

#include <functional>

class QFocusEvent;
class QKeyEvent;
class QWidget;

namespace tolva {

/// When our own controls take the keyboard focus, and which keys press them: only under full keyboard
/// navigation (Tab), never because of a click, and Return, Space or keypad Enter without Ctrl, Alt or Super.
namespace KeyFocus {

[[nodiscard]] bool isPress(const QKeyEvent& event);
/// Runs `press` for a pressing key; true when the key was taken.
bool pressOnKey(const QKeyEvent& event, const std::function<void()>& press);
/// Gives the focus back when a click brought it, or a window's activation when Tab had not reached the control
/// before; true when it did.
bool refuseClickFocus(QWidget& control, const QFocusEvent& event);

} // namespace KeyFocus

} // namespace tolva
