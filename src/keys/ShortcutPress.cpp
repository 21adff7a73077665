/*
 * Judges one shortcut by the time between press and release, together with what pressed() stored.
 */
#include "keys/ShortcutPress.h"

namespace tolva {

ShortcutPress::Action ShortcutPress::pressed(double time, bool secure, bool recording)
{
    // A shortcut held down repeats its press.
    if (isDown)
        return Action::none;
    isDown = true;
    downAt = time;
    blocked = secure;
    if (!holds || secure) {
        isHolding = false;
        return Action::none;
    }
    // With a capture running no hold starts, so the release falls through to toggle, however long
    // the press was.
    isHolding = !recording;
    return recording ? Action::none : Action::holdStart;
}

ShortcutPress::Action ShortcutPress::released(double time, bool secure)
{
    if (!isDown)
        return Action::none;
    isDown = false;
    const double held = time - downAt;
    const bool quick = held < StartKeyPress::limit;
    if (isHolding) {
        isHolding = false;
        return quick ? Action::holdEndTap : Action::holdEndStop;
    }
    // Secure input at either end blocks the press. A long press of the tap shortcut stays silent,
    // as it would have started nothing.
    if (secure || blocked)
        return quick || holds ? Action::blocked : Action::none;
    if (quick)
        return Action::toggle;
    return holds ? Action::toggle : Action::heldAlone;
}

} // namespace tolva
