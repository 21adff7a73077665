/*
 * Turns keyboard, pointer and modifier events into a verdict, whether to keep the event from other
 * programs, and a list of effects for the taps. A modifier change steps the two press machines,
 * while other input spoils a press in progress and may then go on to the pen or the Escape rule;
 * the answers are gathered in one Out in the order they were decided. State lives between calls:
 * keptDowns pairs a kept key-down with its key-up, and secureNoted limits the secure input notice.
 * After a gap in the events, tapRestarted brings that state back in line with the real modifiers.
 */
#include "keys/TapRules.h"

namespace tolva {
namespace {

using Kind = TapRules::Effect::Kind;
using Action = StartKeyPress::Action;

// Calling an empty std::function throws std::bad_function_call, so an unset question has to be
// caught here.
bool answer(const std::function<bool()>& question) { return question ? question() : false; }

void routeAction(Action action, TapRules::Out& out)
{
    // The three hold endings share one effect that carries the HoldEnd, so they leave before the
    // switch.
    if (auto end = StartKeyPress::endOf(action)) {
        out.effects.push_back(TapRules::Effect::holdUp(*end));
        return;
    }
    switch (action) {
    case Action::toggle: out.effects.emplace_back(Kind::startKey); break;
    case Action::heldAlone: out.effects.emplace_back(Kind::heldAlone); break;
    case Action::blocked: out.effects.emplace_back(Kind::secureBlocked); break;
    case Action::holdStart: out.effects.emplace_back(Kind::holdDown); break;
    default: break;
    }
}

} // namespace

// When both settings are fn, press gets off and hold gets fn, so one key does not step two
// machines; key still keeps the start key as given. Of the hold settings only fn is taken, any
// other turns the hold machine off.
TapRules::TapRules(HoldKey startKey, HoldKey holdKey, const PenKeys& penKeys)
    : key(startKey), press(startKey == HoldKey::fn && holdKey == HoldKey::fn ? HoldKey(HoldKey::off) : startKey,
                           penKeys.modifier, false),
      hold(holdKey == HoldKey::fn ? HoldKey(HoldKey::fn) : HoldKey(HoldKey::off), penKeys.modifier, true), pen(penKeys)
{
}

void TapRules::spoil(std::optional<double> time, bool dated, Out& out)
{
    for (StartKeyPress* machine : {&press, &hold}) {
        if (machine->interrupt(time, dated) == Action::holdEndCancel)
            out.effects.push_back(Effect::holdUp(HoldEnd::cancel));
    }
}

void TapRules::route(const PenHold::Result& result, Point at, Out& out)
{
    switch (result.action) {
    // pass has to return early: it leaves keep as it was, while every other result reaches the
    // last line and keeps the event.
    case PenHold::Action::pass: return;
    case PenHold::Action::hold: break;
    case PenHold::Action::begin: {
        Effect effect(Kind::strokeBegin);
        effect.from = result.from;
        effect.to = at;
        out.effects.push_back(effect);
        break;
    }
    case PenHold::Action::extend: {
        Effect effect(Kind::strokeMove);
        effect.to = at;
        out.effects.push_back(effect);
        break;
    }
    case PenHold::Action::end: out.effects.emplace_back(Kind::strokeEnd); break;
    case PenHold::Action::click: out.effects.emplace_back(Kind::handBack); break;
    }
    out.keep = true;
}

void TapRules::dropLostPress(Out& out)
{
    // The phase is read before the reset, and a stroke being drawn gets its strokeEnd ahead of
    // lostPress.
    if (pen.pen.phase == PenHold::Phase::drawing)
        out.effects.emplace_back(Kind::strokeEnd);
    if (!pen.pen.isIdle())
        out.effects.emplace_back(Kind::lostPress);
    pen.pen.reset();
}

TapRules::Out TapRules::flags(uint64_t flags, std::optional<int64_t> keyCode, double time, int64_t userData,
                              const Ask& ask)
{
    Out out;
    if (TolvaEvent::isOurs(userData))
        return out;
    pen.flags(flags);

    // Both changes are worked out before the machines are stepped below, because they compare the
    // new flags with the old isDown.
    const bool pressChanges = press.isKeyDown(flags, keyCode) != press.isDown;
    const bool holdChanges = hold.isKeyDown(flags, keyCode) != hold.isDown;
    const bool goesDown = (pressChanges && !press.isDown) || (holdChanges && !hold.isDown);
    StartKeyPress::Inputs in;
    in.time = time;
    in.keyCode = keyCode;
    if (goesDown) {
        in.secure = answer(ask.secure);
        in.recording = answer(ask.recording);
        in.buttonDown = answer(ask.buttonDown);
        in.pointer = ask.pointer ? ask.pointer() : std::nullopt;
        secureNoted = false;
    } else if (pressChanges || holdChanges) {
        in.secure = answer(ask.secure);
        in.pointer = ask.pointer ? ask.pointer() : std::nullopt;
    }
    // One notice per press: a new press clears secureNoted above. Secure input that starts during
    // a press is still noted at the release, since the question is asked again then.
    if (in.secure && !secureNoted) {
        secureNoted = true;
        out.effects.emplace_back(Kind::secureInput);
    }
    const StartKeyPress::Step pressStep = press.flags(flags, in);
    const StartKeyPress::Step holdStep = hold.flags(flags, in);
    routeAction(pressStep.action, out);
    routeAction(holdStep.action, out);
    out.keep = pressStep.swallow || holdStep.swallow;
    return out;
}

TapRules::Out TapRules::keyDown(int64_t keyCode, uint64_t flags, bool autorepeat, int64_t userData, double time,
                                const Ask& ask)
{
    Out out;
    if (TolvaEvent::isOurs(userData))
        return out;
    spoil(time, true, out);

    if (keyCode == EscKey::keyCode) {
        const bool wants = !autorepeat && !(flags & ModifierFlag::four) && answer(ask.wantsEsc);
        // EscKey sees each Escape key-down, wanted or not. Its keep answer holds the event back
        // without a second esc effect.
        switch (esc.keyDown(keyCode, flags, autorepeat, wants)) {
        case EscKey::Action::act:
            out.effects.emplace_back(Kind::esc);
            out.keep = true;
            break;
        case EscKey::Action::keep: out.keep = true; break;
        case EscKey::Action::pass: break;
        }
    } else if (pen.strokeThisHold && pen.isAlone(flags) && (keyCode == pen.keys.undo || keyCode == pen.keys.clear) &&
               answer(ask.recording)) {
        switch (pen.keyDown(keyCode, flags, autorepeat, true)) {
        case DrawPen::Key::undo: out.effects.emplace_back(Kind::undo); break;
        case DrawPen::Key::clear: out.effects.emplace_back(Kind::clear); break;
        default: break;
        }
        // The key is kept whatever the pen answered, so an undo or clear key that adds no effect
        // here still stays out of the program in front.
        out.keep = true;
    }
    // A down that passes also erases its code: if an earlier key-up was lost, the leftover entry
    // would swallow the up of a key that other programs saw go down.
    if (out.keep)
        keptDowns.insert(keyCode);
    else
        keptDowns.erase(keyCode);
    return out;
}

TapRules::Out TapRules::keyUp(int64_t keyCode, int64_t userData)
{
    Out out;
    if (TolvaEvent::isOurs(userData))
        return out;
    // erase returns 1 for a remembered code and 0 after that, so one kept down keeps one up.
    out.keep = keptDowns.erase(keyCode) > 0;
    return out;
}

TapRules::Out TapRules::mouseDown(Point at, uint64_t flags, int64_t userData, double time, const Ask& ask)
{
    Out out;
    if (TolvaEvent::isOurs(userData))
        return out;
    spoil(time, true, out);
    // A pen that is not idle at a new press has missed the last release, so the old gesture is
    // closed before the new one starts.
    dropLostPress(out);
    const bool recording = (flags & pen.keys.modifier.flag()) && answer(ask.recording);
    const PenHold::Result result = pen.mouseDown(at, flags, recording);
    if (result.action == PenHold::Action::hold)
        out.effects.emplace_back(Kind::holdPress);
    route(result, at, out);
    return out;
}

TapRules::Out TapRules::penStep(Point at, int64_t userData, std::optional<double> time,
                                PenHold::Result (DrawPen::*step)(Point))
{
    Out out;
    if (TolvaEvent::isOurs(userData))
        return out;
    // Undated, unlike the key and button-down events: interrupt does not drop it for coming from
    // before the press.
    spoil(time, false, out);
    route((pen.*step)(at), at, out);
    return out;
}

TapRules::Out TapRules::mouseDragged(Point to, int64_t userData, std::optional<double> time)
{
    return penStep(to, userData, time, &DrawPen::dragged);
}

TapRules::Out TapRules::mouseUp(Point at, int64_t userData, std::optional<double> time)
{
    return penStep(at, userData, time, &DrawPen::mouseUp);
}

TapRules::Out TapRules::interrupted(int64_t userData, double time)
{
    Out out;
    if (TolvaEvent::isOurs(userData) || !isPressing())
        return out;
    spoil(time, true, out);
    return out;
}

TapRules::Out TapRules::scrolled(bool momentum, bool moved, double time)
{
    Out out;
    if (isPressing() && StartKeyPress::isScroll(momentum, moved))
        spoil(time, true, out);
    return out;
}

TapRules::Out TapRules::systemDefined(int64_t subtype, int64_t data1, double time)
{
    Out out;
    // The mask looks at one byte of data1: 0x100A00 gives 0x0A00 and counts as a key-down,
    // 0x100B00 gives 0x0B00 and does not.
    if (StartKeyPress::isAuxKeyDown(subtype, data1) && isPressing())
        spoil(time, true, out);
    return out;
}

TapRules::Out TapRules::tapRestarted(uint64_t flags, const Ask& ask, std::optional<double> time)
{
    Out out;
    if (press.isDown) {
        if (press.key.split(flags).down) {
            // A start key still held can have missed anything in the gap, so its press is spoiled
            // and no effect is sent.
            press.spoiled = true;
            press.isHolding = false;
        } else {
            press.releaseReset();
        }
    }
    if (hold.isDown) {
        if (hold.key.split(flags).down) {
            if (hold.interrupt(time, false) == Action::holdEndCancel)
                out.effects.push_back(Effect::holdUp(HoldEnd::cancel));
        } else {
            // The release was missed, so its ending comes from the clock: down at 10.0, a restart
            // at 10.5 gives stop and one at 10.4 gives tap, as does an absent time. This reads
            // isHolding and downAt, so releaseReset must follow.
            if (hold.isHolding)
                out.effects.push_back(
                    Effect::holdUp(time && *time - hold.downAt >= StartKeyPress::limit ? HoldEnd::stop : HoldEnd::tap));
            hold.releaseReset();
        }
    }
    pen.resync(flags);
    esc.taken = false;
    keptDowns.clear();
    // The button is asked about only when a gesture is open; if it is up by now, its release was
    // lost.
    if (!pen.pen.isIdle() && !answer(ask.buttonDown))
        dropLostPress(out);
    return out;
}

} // namespace tolva
