/*
 * Feeds scripted modifier, key, scroll and drag events to StartKeyPress and ShortcutPress and
 * checks the action that comes back from each step. Both machines keep state between calls, so a
 * press must come before the release that gives its verdict, and the order of events in a table is
 * part of the case. Times are seconds handed in by the tests, with half a second as the border
 * between a tap and a hold. The tables for StartKeyPress run through play; the remaining tests
 * call the machines directly.
 */
#include "keys/StartKeyPress.h"
#include "keys/ShortcutPress.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::ModifierFlag;
using Action = StartKeyPress::Action;
using Step = StartKeyPress::Step;

namespace {

// The code names the key that changed, while the flags tell which modifiers are down after the
// change. The machine needs both, since a mask alone does not say which key moved.
constexpr int64_t fnCode = 63, shiftCode = 56, optionCode = 58, controlCode = 59;

/// One modifier event fed to a machine, and the step it should give.
struct Event {
    double time;
    // The whole mask after the event, so 0 means that every modifier is up, and a release of Fn
    // with Shift still down is just shift.
    uint64_t flags;
    int64_t keyCode;
    Step expected;
    bool secure = false;
    bool recording = false;
    bool buttonDown = false;
    // Empty unless the case is about how far the pointer travelled between press and release.
    std::optional<Point> pointer;
};

// The machine is taken by value, so each table starts from the untouched state of the const
// machine it is given and cases cannot affect each other.
void play(StartKeyPress machine, const std::vector<Event>& events, const char* name)
{
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // The order here is that of Inputs, not of Event: secure and recording come before the key
        // code. Swapping those two would still compile.
        StartKeyPress::Inputs in{e.time, e.secure, e.recording, e.keyCode, e.buttonDown, e.pointer};
        // Compares the action and the swallowing together. A mismatch does not stop the loop, so
        // later failures in the same table may only follow from the first one.
        EXPECT_EQ(machine.flags(e.flags, in).packed(), e.expected.packed()) << name << ", event " << i;
    }
}

Step swallowed(Action action) { return {action, true}; }
Step passed(Action action) { return {action, false}; }

} // namespace

TEST(StartKeyPress, PressesOfTheStartKey)
{
    // With false as the last argument nothing starts at the press; the verdict waits for the
    // release.
    const StartKeyPress fn(HoldKey::fn, DrawKey::control, false);
    const StartKeyPress optionKey(HoldKey::option, DrawKey::control, false);
    play(fn, {{0, function, fnCode, swallowed(Action::none)}, {0.3, 0, fnCode, swallowed(Action::toggle)}},
         "a clean Fn tap is swallowed both ways");
    // The border belongs to the hold: exactly 0.5 s is already held alone, and 0.49 s below is
    // still a tap. Option is passed on both ways, unlike a clean Fn.
    play(optionKey, {{0, option, optionCode, passed(Action::none)}, {0.5, 0, optionCode, passed(Action::heldAlone)}},
         "Option held 0.5 s is held alone");
    play(optionKey, {{0, option, optionCode, passed(Action::none)}, {0.49, 0, optionCode, passed(Action::toggle)}},
         "Option held 0.49 s is a tap");
    play(fn,
         {{0, shift, shiftCode, passed(Action::none)},
          {0.1, shift | function, fnCode, passed(Action::none)},
          {0.2, shift, fnCode, passed(Action::none)}},
         "pressed with Shift down is spoiled");
    play(fn, {{0, function, fnCode, passed(Action::none), false, false, true}, {0.2, 0, fnCode, passed(Action::none)}},
         "pressed with a button down is spoiled and not swallowed");
    // The limit lies between this case and the next: 7 points spoil the tap, 6 do not. The release
    // is swallowed even so, because its press was.
    play(fn,
         {{0, function, fnCode, swallowed(Action::none), false, false, false, Point{0, 0}},
          {0.2, 0, fnCode, swallowed(Action::none), false, false, false, Point{7, 0}}},
         "the pointer travelled 7 points");
    play(fn,
         {{0, function, fnCode, swallowed(Action::none), false, false, false, Point{0, 0}},
          {0.2, 0, fnCode, swallowed(Action::toggle), false, false, false, Point{6, 0}}},
         "6 points of travel still taps");
    play(fn, {{0, function, fnCode, passed(Action::none), true}, {0.2, 0, fnCode, passed(Action::blocked)}},
         "secure input at the press blocks a quick tap and keeps it from being swallowed");
    // The press was swallowed before secure input came on, so the release must be swallowed too,
    // or other programs would see a release without its press.
    play(fn, {{0, function, fnCode, swallowed(Action::none)}, {0.7, 0, fnCode, swallowed(Action::none), true}},
         "secure input at a late release");
    play(fn, {{0, shift | function, shiftCode, passed(Action::none)}},
         "a Shift event carrying the Fn bit does not press Fn");
}

TEST(StartKeyPress, TheHoldMachine)
{
    // With true as the last argument the press itself gives holdStart, and the release only tells
    // how the hold ended.
    const StartKeyPress hold(HoldKey::fn, DrawKey::control, true);
    play(hold, {{0, function, fnCode, swallowed(Action::holdStart)}, {0.2, 0, fnCode, swallowed(Action::holdEndTap)}},
         "a short hold is a tap");
    play(hold, {{0, function, fnCode, swallowed(Action::holdStart)}, {1.0, 0, fnCode, swallowed(Action::holdEndStop)}},
         "a long hold stops");
    // The cancel is given once, at the Shift event. The later release gives no action but is still
    // swallowed to match its press.
    play(hold,
         {{0, function, fnCode, swallowed(Action::holdStart)},
          {0.3, function | shift, shiftCode, passed(Action::holdEndCancel)},
          {0.4, function, shiftCode, passed(Action::none)},
          {0.6, 0, fnCode, swallowed(Action::none)}},
         "a chord in the first half second cancels");
    play(hold,
         {{0, function, fnCode, swallowed(Action::holdStart)},
          {0.7, function | shift, shiftCode, passed(Action::none)},
          {0.8, function, shiftCode, passed(Action::none)},
          {1.0, 0, fnCode, swallowed(Action::holdEndStop)}},
         "a chord after the first half second changes nothing");
    play(hold,
         {{0, function, fnCode, swallowed(Action::none), false, true},
          {0.2, 0, fnCode, swallowed(Action::toggle), false, true}},
         "while recording a quick press stops the capture");
    play(hold,
         {{0, function, fnCode, swallowed(Action::none), false, true},
          {1.2, 0, fnCode, swallowed(Action::toggle), false, true}},
         "while recording a long press stops it too");
    // Only the first event has recording set. The later ones leave it false and Control still does
    // no harm, so what counts is the state noted at the press.
    play(hold,
         {{0, function, fnCode, swallowed(Action::none), false, true},
          {0.1, function | control, controlCode, passed(Action::none)},
          {0.2, function, controlCode, passed(Action::none)},
          {0.3, 0, fnCode, swallowed(Action::toggle)}},
         "the pen modifier during a press while recording does not spoil it");
    play(hold,
         {{0, function, fnCode, swallowed(Action::holdStart)},
          {0.1, function | control, controlCode, passed(Action::holdEndCancel)}},
         "the pen modifier spoils a press made while not recording");
}

TEST(StartKeyPress, OtherInputsDuringAPress)
{
    StartKeyPress hold(HoldKey::fn, DrawKey::control, true);
    // The press is at 10, so the times below read as offsets: 10.2 is 0.2 s into it and 10.6 is
    // past the first half second.
    const StartKeyPress::Inputs down{10, false, false, fnCode, false, std::nullopt};
    ASSERT_EQ(hold.flags(function, down).action, Action::holdStart);
    EXPECT_EQ(hold.keyDown(9.9, 0), Action::none) << "a key from before the press";
    EXPECT_EQ(hold.keyDown(10.1, TolvaEvent::marker), Action::none) << "our own key";
    EXPECT_TRUE(hold.isHolding);
    EXPECT_EQ(hold.scrolled(10.2), Action::holdEndCancel);
    EXPECT_EQ(hold.keyDown(10.3, 0), Action::none) << "already spoiled";

    StartKeyPress late(HoldKey::fn, DrawKey::control, true);
    ASSERT_EQ(late.flags(function, down).action, Action::holdStart);
    EXPECT_EQ(late.keyDown(10.6, 0), Action::none);
    // The key at 10.6 came too late to cancel, yet this drag cancels the same press, because
    // without a time it cannot be shown to be late.
    EXPECT_EQ(late.mouseDragged(std::nullopt), Action::holdEndCancel) << "an undated drag counts as early";

    StartKeyPress tapped(HoldKey::fn, DrawKey::control, true);
    ASSERT_EQ(tapped.flags(function, down).action, Action::holdStart);
    // The mask 0 says that the key went up unseen, so resync ends the press itself: 10.8 − 10 =
    // 0.8 s is a stop. Without a time, as below, the end counts as a tap.
    EXPECT_EQ(tapped.resync(0, 10.8), Action::holdEndStop);
    EXPECT_FALSE(tapped.isDown);
    ASSERT_EQ(tapped.flags(function, down).action, Action::holdStart);
    EXPECT_EQ(tapped.resync(0, std::nullopt), Action::holdEndTap);

    // The two words differ only in the bit 0x0100, and that alone decides between down and not
    // down.
    EXPECT_TRUE(StartKeyPress::isAuxKeyDown(8, 0x0A00));
    EXPECT_FALSE(StartKeyPress::isAuxKeyDown(8, 0x0B00));
    EXPECT_FALSE(StartKeyPress::isScroll(true, true));
    EXPECT_TRUE(StartKeyPress::isScroll(false, true));
}

TEST(ShortcutPress, Verdicts)
{
    struct Case {
        const char* name;
        bool holds;
        bool secure;
        bool recording;
        double held;
        Action atPress;
        Action atRelease;
    };
    // Recording turns a hold shortcut into a toggle given at the release, whatever the length.
    // Secure input blocks a hold shortcut even when held long, but a tap shortcut only when it was
    // quick.
    for (const Case& c : {
             Case{"tap shortcut, quick", false, false, false, 0.3, Action::none, Action::toggle},
             Case{"tap shortcut, held", false, false, false, 0.6, Action::none, Action::heldAlone},
             Case{"hold shortcut, quick", true, false, false, 0.3, Action::holdStart, Action::holdEndTap},
             Case{"hold shortcut, held", true, false, false, 0.6, Action::holdStart, Action::holdEndStop},
             Case{"hold shortcut while recording, quick", true, false, true, 0.3, Action::none, Action::toggle},
             Case{"hold shortcut while recording, held", true, false, true, 0.6, Action::none, Action::toggle},
             Case{"tap shortcut in secure input, quick", false, true, false, 0.3, Action::none, Action::blocked},
             Case{"tap shortcut in secure input, held", false, true, false, 0.6, Action::none, Action::none},
             Case{"hold shortcut in secure input, held", true, true, false, 0.6, Action::none, Action::blocked},
         }) {
        ShortcutPress machine(c.holds);
        EXPECT_EQ(machine.pressed(5, c.secure, c.recording), c.atPress) << c.name;
        // Secure input is passed as false here, so a blocked verdict can only come from what was
        // noted at the press.
        EXPECT_EQ(machine.released(5 + c.held, false), c.atRelease) << c.name;
        EXPECT_EQ(machine.released(6 + c.held, false), Action::none) << c.name << ": a release without a press";
    }

    ShortcutPress repeated(false);
    EXPECT_EQ(repeated.pressed(1, false, false), Action::none);
    // The repeat must not move downAt. Counted from 1, the release at 1.6 is 0.6 s and held alone;
    // counted from 1.4 it would be 0.2 s and a tap.
    EXPECT_EQ(repeated.pressed(1.4, false, false), Action::none) << "the repeat of a held shortcut";
    EXPECT_EQ(repeated.downAt, 1);
    EXPECT_EQ(repeated.released(1.6, false), Action::heldAlone);
}
