/*
 * Turns button presses, drags and releases into pen strokes and decides when undo, clear and
 * Escape are taken. DrawPen sends the button through its PenHold and notes in strokeThisHold that
 * a stroke began under the current hold of the modifier; keyDown() relies on that note, so flag
 * changes have to reach flags() or resync() for it to be dropped again.
 */
#include "keys/DrawPen.h"

#include <cmath>

namespace tolva {

PenHold::Result PenHold::down(Point at, bool penActive)
{
    if (penActive && phase == Phase::idle) {
        phase = Phase::pending;
        pressedAt = at;
        return {Action::hold, {}};
    }
    return {};
}

PenHold::Result PenHold::dragged(Point to)
{
    switch (phase) {
    case Phase::idle: return {};
    case Phase::drawing: return {Action::extend, {}};
    case Phase::pending:
        // The test is strict: a drag by (4, 0) is still held, one by (3, 3), about 4.24, begins
        // the stroke. It begins at the press point, so the travel up to here is not lost.
        if (std::hypot(to.x - pressedAt.x, to.y - pressedAt.y) > threshold) {
            phase = Phase::drawing;
            return {Action::begin, pressedAt};
        }
        return {Action::hold, {}};
    }
    return {};
}

PenHold::Result PenHold::up()
{
    const Phase was = phase;
    phase = Phase::idle;
    switch (was) {
    case Phase::idle: return {};
    case Phase::drawing: return {Action::end, {}};
    case Phase::pending: return {Action::click, {}};
    }
    return {};
}

void DrawPen::flags(uint64_t flags)
{
    const bool down = (flags & keys.modifier.flag()) != 0;
    // Both edges of the modifier end the undo and clear window; a change of some other modifier
    // leaves it open.
    if (down != modifierDown)
        strokeThisHold = false;
    modifierDown = down;
}

void DrawPen::resync(uint64_t flags)
{
    modifierDown = (flags & keys.modifier.flag()) != 0;
    strokeThisHold = false;
}

bool DrawPen::isAlone(uint64_t flags) const { return (flags & ModifierFlag::four) == keys.modifier.flag(); }

PenHold::Result DrawPen::mouseDown(Point at, uint64_t flags, bool recording)
{
    // The press can show the modifier before flags() has seen it. Without this, dragged() would
    // not note the stroke and undo would pass through.
    if ((flags & keys.modifier.flag()) && !modifierDown) {
        modifierDown = true;
        strokeThisHold = false;
    }
    return pen.down(at, recording && isAlone(flags));
}

PenHold::Result DrawPen::dragged(Point to)
{
    const PenHold::Result result = pen.dragged(to);
    if (result.action == PenHold::Action::begin && modifierDown)
        strokeThisHold = true;
    return result;
}

DrawPen::Key DrawPen::keyDown(int64_t keyCode, uint64_t flags, bool autorepeat, bool recording) const
{
    if (!recording || !strokeThisHold || !isAlone(flags))
        return Key::pass;
    if (keyCode == keys.undo)
        return Key::undo;
    // A held clear key clears once and its repeats are swallowed, while a held undo key goes on
    // undoing.
    if (keyCode == keys.clear)
        return autorepeat ? Key::keep : Key::clear;
    return Key::pass;
}

EscKey::Action EscKey::keyDown(int64_t code, uint64_t flags, bool autorepeat, bool wants)
{
    if (code != keyCode)
        return Action::pass;
    if (flags & ModifierFlag::four) {
        taken = false;
        return Action::pass;
    }
    // Repeats follow the verdict on the first press, not the current `wants`, which may have
    // changed because that press was acted on.
    if (autorepeat)
        return taken ? Action::keep : Action::pass;
    taken = wants;
    return wants ? Action::act : Action::pass;
}

} // namespace tolva
