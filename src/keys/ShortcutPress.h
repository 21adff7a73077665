#pragma once

#include "keys/StartKeyPress.h"

namespace tolva {

/// The press machine of one system-wide shortcut, which reports only its own press and release.
struct ShortcutPress {
    using Action = StartKeyPress::Action;

    bool holds = false;
    bool isDown = false;
    double downAt = 0;
    bool blocked = false;
    bool isHolding = false;

    ShortcutPress() = default;
    explicit ShortcutPress(bool holding) : holds(holding) {}

    Action pressed(double time, bool secure, bool recording);
    Action released(double time, bool secure);
};

} // namespace tolva
