/*
 * Drives FnKey and HotKeys through a fake key source, with times passed in by hand, and checks
 * which events are kept from other programs, what is grabbed and which callbacks run. An event
 * goes in through the fake; its return value says at once whether it was kept, while callbacks are
 * mostly queued and need the event loop, so tests wait before reading what was collected. Settings
 * live in a store made anew for each test. The owners hold state between events, such as a key
 * that is down, so the order of the sends matters.
 */
#include "FakeKeyEvents.h"

#include "keys/FnKey.h"
#include "keys/HotKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tolva;
using Type = InputEvent::Type;
using namespace tolva::ModifierFlag;

namespace {

// Key events carry one of these codes; mouse events in the tests carry -1 instead.
constexpr int64_t fnCode = 63, controlCode = 59, escCode = 53, zCode = 6;

// The fake is a fixture member, so it outlives the FnKey or HotKeys that each test builds on it as
// a local.
class KeyOwners : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        SettingsStore::overrideStandard(store.get());
    }
    // Takes the raw pointer back before the fixture's members are destroyed, so the override never
    // points at a deleted store.
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }
    /// Runs what the sink queued for the main thread.
    static void settle() { QCoreApplication::processEvents(); }

    // Declared before the store, so it is destroyed after it and the folder outlasts the store
    // that uses a file in it.
    test::TempDir dir;
    std::unique_ptr<SettingsStore> store;
    test::FakeKeyEvents events;
};

} // namespace

TEST_F(KeyOwners, TheTapsCallBackOnTheMainThreadInOrder)
{
    FnKey fn(events);
    std::vector<QString> calls;
    fn.onHoldDown = [&] { calls.push_back("down"); };
    fn.onHoldUp = [&](HoldEnd end) { calls.push_back(end == HoldEnd::tap ? "tap" : "other"); };
    fn.start();
    ASSERT_TRUE(events.running);

    EXPECT_TRUE(events.send(Type::flagsChanged, fnCode, function, 1)) << "a clean press of Fn is kept";
    // Nothing has run the event loop since the press, so a callback made directly inside the send
    // would show up here.
    EXPECT_TRUE(calls.empty()) << "callbacks wait for the main thread";
    // Released 0.2 after the press, which is short enough to end the hold as a tap.
    EXPECT_TRUE(events.send(Type::flagsChanged, fnCode, 0, 1.2));
    EXPECT_TRUE(test::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<QString>{"down", "tap"}));
}

TEST_F(KeyOwners, GrabsOnlyWhatIsWanted)
{
    FnKey fn(events);
    bool escWanted = false, recording = false;
    int undos = 0;
    fn.wantsEsc = [&] { return escWanted; };
    fn.isRecording = [&] { return recording; };
    fn.onPenUndo = [&] { ++undos; };
    fn.start();
    KeyGrabs grabs = fn.wanted();
    EXPECT_TRUE(grabs.fnKey);
    EXPECT_FALSE(grabs.escape);
    EXPECT_EQ(grabs.penButton, 0u);
    EXPECT_TRUE(grabs.keys.empty());
    EXPECT_FALSE(events.send(Type::keyDown, escCode, 0, 1)) << "Escape not wanted passes";
    EXPECT_FALSE(events.send(Type::keyUp, escCode, 0, 1.1));

    escWanted = true;
    recording = true;
    // Compared with "greater than" below, so the test doesn't depend on how many regrabs one
    // refresh makes.
    const int before = events.regrabs;
    fn.refreshAnswers();
    EXPECT_GT(events.regrabs, before);
    grabs = fn.wanted();
    EXPECT_TRUE(grabs.escape);
    EXPECT_EQ(grabs.penButton, control);
    EXPECT_TRUE(grabs.keys.empty()) << "the undo and clear keys only after a stroke";

    // Escape taken stays grabbed while it is down, for its repeats, and no longer once it is wanted no more.
    EXPECT_TRUE(events.send(Type::keyDown, escCode, 0, 1.5));
    escWanted = false;
    fn.refreshAnswers();
    EXPECT_TRUE(fn.wanted().escape);
    // Built by hand and given straight to the handler, because the repeat flag has to be set on
    // the event itself.
    InputEvent repeat;
    repeat.type = Type::keyDown;
    repeat.keyCode = escCode;
    repeat.autorepeat = true;
    repeat.time = 1.6;
    EXPECT_TRUE(fn.handle(repeat));
    EXPECT_TRUE(events.send(Type::keyUp, escCode, 0, 1.7));
    EXPECT_FALSE(fn.wanted().escape);

    // A stroke with the pen modifier down makes the undo and clear keys wanted while it stays down.
    events.where = Point{10, 10};
    EXPECT_TRUE(events.send(Type::flagsChanged, controlCode, control, 2) == false);
    EXPECT_TRUE(events.send(Type::leftDown, -1, control, 2.1));
    // The position is set on the fake, not passed with the event: moving from x 10 to x 30 between
    // press and drag is what makes this a stroke.
    events.where = Point{30, 10};
    EXPECT_TRUE(events.send(Type::leftDragged, -1, control, 2.2));
    EXPECT_TRUE(events.send(Type::leftUp, -1, control, 2.3));
    grabs = fn.wanted();
    // Vectors compare in order, so the undo key must come before the clear key.
    EXPECT_EQ(grabs.keys, (std::vector<int64_t>{PenKeys::undoDefault, PenKeys::clearDefault}));
    EXPECT_EQ(grabs.keysModifier, control);
    EXPECT_TRUE(events.send(Type::keyDown, zCode, control, 2.4));
    EXPECT_TRUE(test::waitUntil([&] { return undos == 1; }));
    // The release is kept like its press, so no other program sees half a keystroke.
    EXPECT_TRUE(events.send(Type::keyUp, zCode, control, 2.45));
    EXPECT_FALSE(events.send(Type::flagsChanged, controlCode, 0, 2.5));
    EXPECT_TRUE(fn.wanted().keys.empty());

    fn.stop();
    grabs = fn.wanted();
    EXPECT_FALSE(grabs.fnKey || grabs.escape || grabs.penButton) << "stopped, nothing is grabbed";
    EXPECT_FALSE(events.send(Type::flagsChanged, fnCode, function, 3)) << "stopped, nothing is kept";
}

TEST_F(KeyOwners, APressThatWasNotGrabbedIsNeverHeldBack)
{
    FnKey fn(events);
    fn.isRecording = [] { return true; };
    fn.start();
    // The last argument marks the event as not grabbed: it must pass even though recording is on
    // and the pen modifier is down.
    EXPECT_FALSE(events.send(Type::leftDown, -1, control, 1, false));
    EXPECT_FALSE(events.send(Type::leftUp, -1, control, 1.1, false));
    EXPECT_TRUE(events.posted.empty()) << "no click is handed back twice";
}

TEST_F(KeyOwners, StoppingLetsGoOfWhatIsHeld)
{
    FnKey fn(events);
    std::vector<HoldEnd> ends;
    fn.onHoldUp = [&](HoldEnd end) { ends.push_back(end); };
    fn.isRecording = [] { return true; };
    fn.start();
    EXPECT_TRUE(events.send(Type::leftDown, -1, control, 1)) << "the pen's press is held back";
    fn.stop();
    EXPECT_EQ(events.posted, std::vector<bool>{true}) << "its press is handed back, the release reaches it as usual";

    fn.isRecording = [] { return false; };
    fn.start();
    EXPECT_TRUE(events.send(Type::flagsChanged, fnCode, function, 2));
    // A second start without a stop ends the hold in progress, and ends it as a tap.
    fn.start(); // the settings changed during the hold
    EXPECT_TRUE(test::waitUntil([&] { return ends.size() == 1; }));
    EXPECT_EQ(ends, std::vector<HoldEnd>{HoldEnd::tap}) << "the capture keeps running";
}

TEST_F(KeyOwners, TheRecorderTakesModifiersAndKeepsFn)
{
    FnKey fn(events);
    fn.start();
    std::vector<std::pair<uint64_t, int64_t>> recorded;
    EXPECT_TRUE(fn.recordModifiers([&](uint64_t flags, int64_t code) { recorded.emplace_back(flags, code); }));
    EXPECT_TRUE(events.send(Type::flagsChanged, fnCode, function, 1));
    EXPECT_FALSE(events.send(Type::flagsChanged, controlCode, function | control, 1.1));
    // Ends the recording, so the Fn release below adds no third entry to the two presses.
    fn.recordModifiers(nullptr);
    EXPECT_TRUE(events.send(Type::flagsChanged, fnCode, 0, 1.2)) << "the release of a recorded Fn is kept too";
    EXPECT_TRUE(test::waitUntil([&] { return recorded.size() == 2; }));
    EXPECT_EQ(recorded[0], (std::pair<uint64_t, int64_t>{function, fnCode}));
}

TEST_F(KeyOwners, HotKeysRegisterOnceAndGiveVerdicts)
{
    Settings::setHoldKey(HoldKey::shortcut);
    // No FnKey is started in this test, so the fake is marked as running by hand.
    events.running = true;
    HotKeys hot(events);
    std::vector<QString> calls;
    hot.onToggle = [&] { calls.push_back("toggle"); };
    hot.onHoldDown = [&] { calls.push_back("down"); };
    hot.onHoldUp = [&](HoldEnd end) {
        calls.push_back(end == HoldEnd::stop ? "stop" : end == HoldEnd::tap ? "tap" : "cancel");
    };
    hot.showNotice = [&](const QString& text, bool) { calls.push_back(text); };
    hot.bindHotKeys();
    ASSERT_EQ(events.hotKeys.size(), 1u) << "one combination set for both is registered once";
    ASSERT_TRUE(events.hotKeys.count(HotKeys::holdId));
    EXPECT_EQ(events.hotKeys[HotKeys::holdId].keyCode, 49);
    EXPECT_EQ(events.hotKeys[HotKeys::holdId].modifiers, shift | command);

    // A reference into the fake's map: it must not be called once unbinding has emptied that map.
    auto& handler = events.hotKeys[HotKeys::holdId].handler;
    handler(true, 1);
    handler(true, 1.3); // its repeat
    // Held from 1 to 1.8, long enough to end as a stop rather than a tap; the repeat in between
    // adds no second "down".
    handler(false, 1.8);
    EXPECT_TRUE(test::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<QString>{"down", "stop"}));

    // Unbinding during a hold lets the capture run on as a tapped one.
    handler(true, 2);
    EXPECT_TRUE(test::waitUntil([&] { return calls.size() == 3; }));
    hot.unbindHotKeys();
    // Read without waiting, so the tap has to be reported before unbinding returns.
    EXPECT_EQ(calls.back(), "tap");
    EXPECT_TRUE(events.hotKeys.empty());

    // A combination another program holds is said, when it was chosen.
    events.refuse = true;
    Settings::setHoldToCapture(HoldKey::shortcut);
    hot.bindHotKeys();
    EXPECT_TRUE(test::waitUntil([&] {
        return calls.back() == "Shift+Super+Space is taken. Pick another key in Settings › Shortcuts.";
    })) << calls.back().toStdString();
    // A key this keyboard lacks is said to be missing, not taken.
    events.refuse = false;
    events.lacking = true;
    hot.bindHotKeys();
    EXPECT_TRUE(test::waitUntil([&] {
        return calls.back() == "Shift+Super+Space is not on this keyboard. Pick another key in Settings › Shortcuts.";
    })) << calls.back().toStdString();
    events.lacking = false;

    // Keys that are not watched at all are not blamed: nothing is said.
    const size_t said = calls.size();
    events.running = false;
    hot.bindHotKeys();
    QCoreApplication::processEvents();
    events.running = true;
    events.refuse = false;
    hot.bindHotKeys();
    EXPECT_TRUE(test::waitUntil([&] { return events.hotKeys.size() == 1; }));
    // Lets a queued notice arrive first; otherwise the count could match merely because nothing
    // had run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), said);
}

TEST_F(KeyOwners, TheHeldAloneHintIsShownThreeTimesInAll)
{
    HotKeys hot(events);
    bool idle = false;
    std::vector<QString> notices;
    hot.isIdle = [&] { return idle; };
    hot.showNotice = [&](const QString& text, bool error) {
        notices.push_back(text);
        EXPECT_FALSE(error);
    };
    hot.heldAlone();
    // The refused call must not use up one of the three showings: three notices still follow once
    // idle.
    EXPECT_TRUE(notices.empty()) << "not while a capture runs";
    idle = true;
    // Five calls give three notices; the fourth and fifth add nothing, and the stored count stops
    // at 3.
    for (int i = 0; i < 5; ++i)
        hot.heldAlone();
    EXPECT_EQ(notices, std::vector<QString>(3, QStringLiteral("Tap Right Ctrl to start")));
    EXPECT_EQ(Settings::heldAloneHintsShown(), 3);
}

TEST_F(KeyOwners, ANoticeShownSinceTheLastEventHearsTheNextKey)
{
    FnKey fn(events);
    bool wants = false;
    std::vector<double> acted;
    fn.wantsInput = [&] { return wants; };
    fn.onInput = [&](double time) { acted.push_back(time); };
    fn.start();
    EXPECT_FALSE(events.send(Type::keyDown, zCode, 0, 1, false));
    // Without this the list would be empty whatever was queued.
    settle();
    EXPECT_TRUE(acted.empty()) << "no notice waits for the person";
    // No refresh follows the change, so the new answer has to be noticed from the next key alone.
    wants = true; // a notice that stays is shown, with nothing else happening on the keys
    EXPECT_FALSE(events.send(Type::keyDown, zCode, 0, 2, false));
    // Only time 2 is listed: the key pressed at 1, before the notice, is not reported late.
    EXPECT_TRUE(test::waitUntil([&] { return acted == std::vector<double>{2}; }));
}
