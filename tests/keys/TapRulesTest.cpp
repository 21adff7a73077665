/*
 * Sends keyboard, mouse and scroll events to TapRules and compares the whole answer: whether the
 * event is kept from other programs, and which effects follow, in order. Answers plays the part of
 * the surrounding program by supplying the facts that the rules ask for and counting the
 * questions. The rules remember presses, kept keys and strokes from call to call, so most checks
 * depend on the calls before them in the same test.
 */
#include "keys/TapRules.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::ModifierFlag;
using Kind = TapRules::Effect::Kind;
using Effect = TapRules::Effect;
using Out = TapRules::Out;

namespace {

constexpr int64_t fnCode = 63, controlCode = 59, shiftCode = 56, optionCode = 58, zCode = 6, cCode = 8, aCode = 0;
constexpr int64_t escCode = 53;

/// Questions with fixed answers that count how often they are asked.
struct Answers {
    bool secure = false;
    bool recording = false;
    bool buttonDown = false;
    bool wantsEsc = false;
    int asked = 0;

    // The lambdas hold a pointer to this object, so a field changed later is seen by an Ask made
    // earlier, which the tests rely on. The object must therefore outlive the Ask and stay where
    // it is.
    TapRules::Ask ask()
    {
        TapRules::Ask a;
        a.secure = [this] { return ++asked, secure; };
        a.recording = [this] { return ++asked, recording; };
        a.buttonDown = [this] { return ++asked, buttonDown; };
        a.wantsEsc = [this] { return ++asked, wantsEsc; };
        // The pointer is always unknown here, so travel plays no part in these tests; the comma
        // counts the question before giving the answer.
        a.pointer = [this] { return ++asked, std::optional<Point>(); };
        return a;
    }
};

Out out(bool keep, std::vector<Effect> effects = {}) { return {keep, std::move(effects)}; }
// For effects that carry nothing but their kind; holdUp and strokes have data of their own and are
// built separately.
std::vector<Effect> kinds(std::initializer_list<Kind> list) { return {list.begin(), list.end()}; }

Effect stroke(Kind kind, Point from, Point to)
{
    Effect e(kind);
    e.from = from;
    e.to = to;
    return e;
}

} // namespace

TEST(TapRules, OurOwnEventsPassUntouched)
{
    // The first key is the start key and the second the hold key; here Fn is both.
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    answers.wantsEsc = true;
    const auto ask = answers.ask();
    // A kept Escape is set up first, so that the marked key-up below has something it could
    // wrongly release.
    ASSERT_TRUE(rules.keyDown(escCode, 0, false, 0, 1, ask).keep);
    const int64_t ours = TolvaEvent::marker;
    EXPECT_EQ(rules.flags(function, fnCode, 1, ours, ask), out(false));
    EXPECT_EQ(rules.keyDown(aCode, 0, false, ours, 1, ask), out(false));
    EXPECT_EQ(rules.keyUp(escCode, ours), out(false));
    EXPECT_EQ(rules.mouseDown({1, 1}, control, ours, 1, ask), out(false));
    EXPECT_EQ(rules.mouseUp({1, 1}, ours, 1), out(false));
    // The marked Fn event above carried the function bit, so a press would be under way had it
    // been taken for a real one.
    EXPECT_FALSE(rules.isPressing());
    EXPECT_EQ(rules.keyUp(escCode, 0), out(true)) << "the kept Escape stays kept after our own key-up";
}

TEST(TapRules, TheFnKeyAsStartAndHoldKey)
{
    Answers answers;
    const auto ask = answers.ask();
    TapRules both(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    EXPECT_EQ(both.flags(function, fnCode, 0, 0, ask), out(true, kinds({Kind::holdDown})));
    EXPECT_EQ(both.flags(0, fnCode, 0.3, 0, ask), out(true, {Effect::holdUp(HoldEnd::tap)}));

    answers.recording = true;
    // While recording, the same key that began a hold above acts as the start key: the press is
    // kept without any effect, and startKey comes with the release.
    EXPECT_EQ(both.flags(function, fnCode, 1, 0, ask), out(true));
    EXPECT_EQ(both.flags(0, fnCode, 1.3, 0, ask), out(true, kinds({Kind::startKey})));

    answers.recording = false;
    // With separate keys each does one job. Option is passed on and gives startKey after a 0.2 s
    // tap, while Fn is kept and gives a hold: 1.8 − 1 = 0.8 s ends as a stop.
    TapRules split(HoldKey::option, HoldKey::fn, PenKeys::standard());
    EXPECT_EQ(split.flags(option, optionCode, 0, 0, ask), out(false));
    EXPECT_EQ(split.flags(0, optionCode, 0.2, 0, ask), out(false, kinds({Kind::startKey})));
    EXPECT_EQ(split.flags(function, fnCode, 1, 0, ask), out(true, kinds({Kind::holdDown})));
    EXPECT_EQ(split.flags(0, fnCode, 1.8, 0, ask), out(true, {Effect::holdUp(HoldEnd::stop)}));
}

TEST(TapRules, AsksOnlyWhatCanMatter)
{
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    const auto ask = answers.ask();
    rules.flags(shift, shiftCode, 0, 0, ask);
    rules.flags(0, shiftCode, 0.1, 0, ask);
    rules.keyDown(aCode, 0, false, 0, 0.2, ask);
    rules.mouseDown({0, 0}, 0, 0, 0.3, ask);
    EXPECT_EQ(answers.asked, 0) << "a modifier that touches no machine, a key and a plain click ask nothing";
    rules.flags(function, fnCode, 1, 0, ask);
    // The count is a running total, so the release adds two to reach 6. An exact number also
    // catches a question asked twice for one event.
    EXPECT_EQ(answers.asked, 4) << "a press asks all four";
    rules.flags(0, fnCode, 1.1, 0, ask);
    EXPECT_EQ(answers.asked, 6) << "a release asks secure input and the pointer";
}

TEST(TapRules, SecureInputIsNotedOncePerPress)
{
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    answers.secure = true;
    const auto ask = answers.ask();
    // The note comes with the press, which is passed on. The Shift events and the release that
    // follow must not repeat it, and the next press at 1 gives it anew.
    EXPECT_EQ(rules.flags(function, fnCode, 0, 0, ask), out(false, kinds({Kind::secureInput})));
    EXPECT_EQ(rules.flags(function | shift, shiftCode, 0.1, 0, ask), out(false));
    EXPECT_EQ(rules.flags(function, shiftCode, 0.15, 0, ask), out(false));
    EXPECT_EQ(rules.flags(0, fnCode, 0.2, 0, ask), out(false)) << "spoiled by the Shift";
    EXPECT_EQ(rules.flags(function, fnCode, 1, 0, ask), out(false, kinds({Kind::secureInput})));
}

TEST(TapRules, KeysAndClicksSpoilAPress)
{
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    const auto ask = answers.ask();
    struct Case {
        const char* name;
        // Each input gets the machine as an argument, because the loop puts a fresh one in place
        // for every case.
        std::function<Out(TapRules&)> input;
        // True when the input should end the hold at once; otherwise the hold must go on to its
        // release.
        bool cancels;
    };
    for (const Case& c : {
             // The mask still holds function, since Fn is down while the key is typed.
             Case{"a key", [&](TapRules& r) { return r.keyDown(aCode, function, false, 0, 0.2, ask); }, true},
             Case{"a click",
                  [&](TapRules& r) {
                      return r.mouseDown({5, 5}, function, 0, 0.2, ask);
                  },
                  true},
             Case{"a right click", [](TapRules& r) { return r.interrupted(0, 0.2); }, true},
             Case{"a scroll", [](TapRules& r) { return r.scrolled(false, true, 0.2); }, true},
             Case{"a momentum scroll", [](TapRules& r) { return r.scrolled(true, true, 0.2); }, false},
             Case{"a volume key", [](TapRules& r) { return r.systemDefined(8, 0x0A00, 0.2); }, true},
             Case{"a key after the first half second",
                  [&](TapRules& r) { return r.keyDown(aCode, function, false, 0, 0.7, ask); }, false},
         }) {
        // Without a new machine, a press spoiled in one case would carry over to the next.
        rules = TapRules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
        ASSERT_EQ(rules.flags(function, fnCode, 0, 0, ask), out(true, kinds({Kind::holdDown}))) << c.name;
        const Out spoiled = c.input(rules);
        // An input that spoils the press is still passed on, so the typed key or click reaches the
        // program it was meant for.
        EXPECT_FALSE(spoiled.keep) << c.name;
        EXPECT_EQ(spoiled.effects,
                  c.cancels ? std::vector<Effect>{Effect::holdUp(HoldEnd::cancel)} : std::vector<Effect>{})
            << c.name;
        // The release at 1 s shows the other half of the rule: after a cancel nothing more is
        // reported, otherwise the hold ends as a stop. Each holdDown thus gets exactly one holdUp.
        const Out released = rules.flags(0, fnCode, 1, 0, ask);
        EXPECT_EQ(released.effects,
                  c.cancels ? std::vector<Effect>{} : std::vector<Effect>{Effect::holdUp(HoldEnd::stop)})
            << c.name;
    }
}

TEST(TapRules, ThePen)
{
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    answers.recording = true;
    const auto ask = answers.ask();

    rules.flags(control, controlCode, 0, 0, ask);
    // The click is kept back until it is clear whether it becomes a stroke. Released too early for
    // that, as below, it ends in handBack.
    EXPECT_EQ(rules.mouseDown({10, 10}, control, 0, 0.1, ask), out(true, kinds({Kind::holdPress})));
    EXPECT_EQ(rules.mouseDragged({12, 11}, 0, 0.2), out(true)) << "3 points is not yet a stroke";
    EXPECT_EQ(rules.mouseUp({12, 11}, 0, 0.3), out(true, kinds({Kind::handBack})));

    EXPECT_EQ(rules.mouseDown({10, 10}, control, 0, 1, ask), out(true, kinds({Kind::holdPress})));
    // Five points from the press are enough. The stroke starts at the place of the press, {10,
    // 10}, not where the drag was recognised, so its first part is not lost.
    EXPECT_EQ(rules.mouseDragged({15, 10}, 0, 1.1), out(true, {stroke(Kind::strokeBegin, {10, 10}, {15, 10})}));
    // A move carries only its new end; from stays at its default, since the previous point is
    // already known.
    EXPECT_EQ(rules.mouseDragged({20, 10}, 0, 1.2), out(true, {stroke(Kind::strokeMove, {}, {20, 10})}));
    EXPECT_EQ(rules.mouseUp({20, 10}, 0, 1.3), out(true, kinds({Kind::strokeEnd})));

    EXPECT_EQ(rules.keyDown(zCode, control, false, 0, 1.4, ask), out(true, kinds({Kind::undo})));
    // The key-up carries no flags, so it is kept because its key-down was.
    EXPECT_EQ(rules.keyUp(zCode, 0), out(true));
    EXPECT_EQ(rules.keyDown(cCode, control, false, 0, 1.5, ask), out(true, kinds({Kind::clear})));
    EXPECT_EQ(rules.keyDown(cCode, control, true, 0, 1.6, ask), out(true)) << "the clear key's repeat";
    EXPECT_EQ(rules.keyDown(zCode, control | shift, false, 0, 1.7, ask), out(false)) << "with Shift too";

    // Control goes up and down again, and the same Z that meant undo at 1.4 is passed on at 2.2.
    rules.flags(0, controlCode, 2, 0, ask);
    rules.flags(control, controlCode, 2.1, 0, ask);
    EXPECT_EQ(rules.keyDown(zCode, control, false, 0, 2.2, ask), out(false)) << "a new hold of the pen modifier";

    EXPECT_EQ(rules.mouseDown({0, 0}, control | shift, 0, 3, ask), out(false)) << "Shift with the pen modifier";
    rules.mouseUp({0, 0}, 0, 3.1);

    answers.recording = false;
    EXPECT_EQ(rules.mouseDown({0, 0}, control, 0, 4, ask), out(false)) << "not recording";
}

TEST(TapRules, ALostReleaseIsLetGo)
{
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    answers.recording = true;
    const auto ask = answers.ask();
    // No flags event comes first: the mask given with the click is enough to start the pen.
    rules.mouseDown({10, 10}, control, 0, 0, ask);
    rules.mouseDragged({30, 10}, 0, 0.1);
    // A second press without a release between them shows that one was lost. The drag of 20 points
    // had begun a stroke, so that is closed first, then the old press is dropped, and only then
    // does the new one start.
    EXPECT_EQ(rules.mouseDown({50, 50}, control, 0, 1, ask),
              out(true, kinds({Kind::strokeEnd, Kind::lostPress, Kind::holdPress})));

    answers.buttonDown = false;
    // No strokeEnd this time, because the press at {50, 50} never moved and so no stroke was open.
    EXPECT_EQ(rules.tapRestarted(control, ask, 2), out(false, kinds({Kind::lostPress})));
}

TEST(TapRules, Escape)
{
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    Answers answers;
    const auto ask = answers.ask();
    EXPECT_EQ(rules.keyDown(escCode, 0, false, 0, 0, ask), out(false)) << "not wanted";
    EXPECT_EQ(rules.keyUp(escCode, 0), out(false));

    answers.wantsEsc = true;
    EXPECT_EQ(rules.keyDown(escCode, 0, false, 0, 1, ask), out(true, kinds({Kind::esc})));
    // A repeat follows its first press: it is kept, but gives no second esc effect.
    EXPECT_EQ(rules.keyDown(escCode, 0, true, 0, 1.5, ask), out(true)) << "its repeat";
    EXPECT_EQ(rules.keyUp(escCode, 0), out(true));
    EXPECT_EQ(rules.keyDown(escCode, shift, false, 0, 2, ask), out(false)) << "with Shift";
    // This repeat has no Shift and Escape is wanted, yet it passes, because the press it belongs
    // to was passed.
    EXPECT_EQ(rules.keyDown(escCode, 0, true, 0, 2.5, ask), out(false)) << "a repeat after Shift-Escape";
}

TEST(TapRules, ARestartSettlesWhatWasMissed)
{
    Answers answers;
    const auto ask = answers.ask();
    // The press is at 0, so held serves both as the time of the restart and as the length of the
    // hold.
    for (const auto& [held, end] : {std::pair{0.8, HoldEnd::stop}, std::pair{0.2, HoldEnd::tap}}) {
        TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
        rules.flags(function, fnCode, 0, 0, ask);
        EXPECT_EQ(rules.tapRestarted(0, ask, held), out(false, {Effect::holdUp(end)})) << held;
        EXPECT_FALSE(rules.isPressing());
    }
    TapRules still(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    still.flags(function, fnCode, 0, 0, ask);
    // Fn is still down after the restart, but what happened in between is unknown, so the hold is
    // cancelled instead of judged by its 0.2 s.
    EXPECT_EQ(still.tapRestarted(function, ask, 0.2), out(false, {Effect::holdUp(HoldEnd::cancel)}));
    // The release is still kept to match its press, but it has no effect, since the hold has
    // already ended.
    EXPECT_EQ(still.flags(0, fnCode, 0.9, 0, ask), out(true));
}
