/*
 * Follows one start key from press to release and yields an action, and from flags() also whether
 * to swallow the event. flags() handles the press, the release and other modifiers joining in;
 * keys, scrolls and drags meanwhile go to interrupt(), which spoils a plain press or cancels a
 * young hold. resync() settles a press whose release was not seen. What the press stored stays
 * valid until releaseReset().
 */
#include "keys/StartKeyPress.h"

#include <cmath>

namespace tolva {

uint64_t StartKeyPress::corrected(uint64_t flags, std::optional<int64_t> keyCode) const
{
    // The Fn bit rides on other keys' events too, so it is trusted only on the Fn key's own.
    if (key == HoldKey::fn && keyCode && !isFnKeyCode(*keyCode)) {
        // On another key's event the bit is replaced by what is already known: set while this key
        // is down, cleared otherwise.
        flags &= ~ModifierFlag::function;
        if (isDown)
            flags |= ModifierFlag::function;
    }
    return flags;
}

bool StartKeyPress::isKeyDown(uint64_t flags, std::optional<int64_t> keyCode) const
{
    return key.split(corrected(flags, keyCode)).down;
}

StartKeyPress::Step StartKeyPress::flags(uint64_t rawFlags, const Inputs& in)
{
    const HoldKey::Split split = key.split(corrected(rawFlags, in.keyCode));
    if (!split.down && !isDown)
        return {};

    if (split.down && !isDown) {
        isDown = true;
        downAt = in.time;
        downPointer = in.pointer;
        // Stored at the press, so modifiers that join later are judged by whether a capture ran
        // then, not now.
        drawKeyAllowed = in.recording;
        blocked = in.secure;
        // With a button already down the key is part of a mouse gesture; the spoiled press then
        // yields no action at its release.
        if (in.buttonDown) {
            spoiled = true;
            swallowing = false;
            isHolding = false;
            return {};
        }
        const uint64_t others = in.recording ? split.others & ~drawKey.flag() : split.others;
        spoiled = others != 0;
        swallowing = key == HoldKey::fn && others == 0 && !in.secure;
        Action action = Action::none;
        isHolding = holds && !in.recording && others == 0 && !in.secure;
        if (isHolding)
            action = Action::holdStart;
        return {action, swallowing};
    }

    if (split.down) {
        // Another modifier changed during the press.
        const uint64_t others = drawKeyAllowed ? split.others & ~drawKey.flag() : split.others;
        if (others == 0)
            return {};
        if (!isHolding) {
            spoiled = true;
            return {};
        }
        // A hold that has reached the limit survives a further modifier; a younger one was a chord
        // and is cancelled.
        if (in.time - downAt >= limit)
            return {};
        spoiled = true;
        isHolding = false;
        return {Action::holdEndCancel, false};
    }

    // The release.
    isDown = false;
    const double held = in.time - downAt;
    Action action;
    // The order matters: a hold past the limit stops normally even if the pointer moved, while
    // travel voids a shorter hold or a plain press.
    if (isHolding && held >= limit) {
        action = Action::holdEndStop;
    } else if (downPointer && in.pointer &&
               std::hypot(downPointer->x - in.pointer->x, downPointer->y - in.pointer->y) > travel) {
        action = isHolding ? Action::holdEndCancel : Action::none;
    } else if (isHolding) {
        action = spoiled || in.secure ? Action::holdEndCancel : Action::holdEndTap;
    } else if (spoiled) {
        action = Action::none;
    } else if (in.secure || blocked) {
        action = held < limit || holds ? Action::blocked : Action::none;
    } else if (held < limit) {
        action = Action::toggle;
    } else {
        action = holds ? Action::toggle : Action::heldAlone;
    }
    // Copied first, because the reset clears it. Press and release are thus swallowed or passed on
    // as a pair.
    const bool swallow = swallowing;
    releaseReset();
    return {action, swallow};
}

void StartKeyPress::releaseReset()
{
    isDown = false;
    blocked = false;
    swallowing = false;
    isHolding = false;
    spoiled = false;
    downPointer.reset();
}

StartKeyPress::Action StartKeyPress::interrupt(std::optional<double> time, bool dated)
{
    if (!isDown)
        return Action::none;
    // Events can arrive late: a key stamped 10.0 does not spoil a press stamped 10.1. Callers that
    // pass false for `dated` skip this test.
    if (dated && time && *time < downAt)
        return Action::none;
    if (!isHolding) {
        spoiled = true;
        return Action::none;
    }
    // An unknown time counts as within the limit, so the hold is cancelled.
    if (!time || *time - downAt < limit) {
        spoiled = true;
        isHolding = false;
        return Action::holdEndCancel;
    }
    return Action::none;
}

StartKeyPress::Action StartKeyPress::spoil(std::optional<double> time) { return interrupt(time, false); }

StartKeyPress::Action StartKeyPress::keyDown(double time, int64_t userData)
{
    if (TolvaEvent::isOurs(userData))
        return Action::none;
    return interrupt(time, true);
}

StartKeyPress::Action StartKeyPress::scrolled(double time) { return interrupt(time, true); }

StartKeyPress::Action StartKeyPress::mouseDragged(std::optional<double> time) { return interrupt(time, false); }

StartKeyPress::Action StartKeyPress::resync(uint64_t flags, std::optional<double> time)
{
    if (!isDown)
        return Action::none;
    if (key.split(flags).down)
        return spoil(time);
    // The key is up although no release came. A hold gets its end by its age, or as a tap when the
    // time is unknown; a plain press is dropped without toggling.
    Action action = Action::none;
    if (isHolding)
        action = !time || *time - downAt < limit ? Action::holdEndTap : Action::holdEndStop;
    releaseReset();
    return action;
}

} // namespace tolva
