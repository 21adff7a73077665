#pragma once

class QKeyEvent;

namespace tolva {

/// When our own controls take the keyboard focus, and which keys press them: only under full keyboard
/// navigation (Tab), never because of a click, and Return, Space or keypad Enter without Ctrl, Alt or Super.
namespace KeyFocus {

[[nodiscard]] bool isPress(const QKeyEvent& event);

} // namespace KeyFocus

} // namespace tolva
