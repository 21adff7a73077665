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
/// Makes `control` one that Tab reaches, and watches the keys so that only Tab itself gives it the focus.
void takeTabs(QWidget& control);
/// Gives the focus back unless Tab brought it, or brought it before and nothing but a window's or menu's hand-over
/// returns it; always after a click. True when it gave the focus back.
bool refuseClickFocus(QWidget& control, const QFocusEvent& event);

} // namespace KeyFocus

} // namespace tolva
