/*
 * Drives Insert against fake desktop, accessibility, clipboard and keystroke services and checks
 * the outcome, the refusal reason and the order of clipboard events. The fixture's
 * InsertionServices hands the same fakes to FieldTarget::snapshot and to Insert, so a test can
 * change a fake between the two and play a focus change, a copy by the person or a failing step.
 * The fake clipboard's event list proves the order of steps, keys.posted holds the chords that
 * went out, and keys.onPaste plays the app's reaction to a chord. Waits for fetches run on real
 * time with short Insert::Timing values, while TreeWake reads a ManualClock that moves when a test
 * advances it. Two tests take TreeWake alone, with fakes of their own.
 */
#include "Fakes.h"

#include "base/Clock.h"
#include "base/SerialQueue.h"
#include "insertion/FieldTarget.h"
#include "insertion/Insert.h"
#include "insertion/TreeWake.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace tolva;
using namespace tolva::test;

namespace {

// The order of the members matters: wake refers to accessibility and clock, services holds plain
// pointers to the fakes and to wake, and insert is built from services. Each is declared after
// what it uses and so is destroyed before it.
class InsertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<SettingsStore>(dir.file(QStringLiteral("settings.json")));
        SettingsStore::overrideStandard(store.get());
        // One text and one image format, so that a restore which brought back the text alone would
        // be noticed.
        clipboard.contents = {
            {{QStringLiteral("UTF8_STRING"), "earlier", {}}, {QStringLiteral("image/png"), "PNG-bytes", {}}}};
        // The app fetches what is pasted as soon as the chord arrives, unless a test says otherwise.
        keys.onPaste = [this] { clipboard.fetchByApp(); };
    }
    // Runs before the members are destroyed, so the standard store is never left pointing at a
    // store that is gone.
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }

    // The snapshot is either a target or a refusal. On a refusal the expectation records the
    // failure and std::get then throws, which ends the test.
    FieldTarget target()
    {
        auto snapshot = FieldTarget::snapshot(services);
        EXPECT_TRUE(std::holds_alternative<FieldTarget>(snapshot));
        return std::get<FieldTarget>(snapshot);
    }

    TempDir dir;
    std::unique_ptr<SettingsStore> store;
    FakeDesktop desktop;
    FakeAccessibility accessibility;
    FakeClipboard clipboard;
    FakeKeystrokes keys;
    ManualClock clock;
    // The runner calls the work at once on the calling thread, so a wake has its answer before
    // request returns.
    TreeWake wake{accessibility, clock, [](std::function<void()> fn) { fn(); }};
    InsertionServices services{&desktop, &accessibility, &clipboard, &keys, &wake};
    // Tests below change the last three times: how long the app's first fetch is waited for, how
    // long the words stay for a further fetch, and the least time they stay after the chord.
    Insert insert{services, Insert::Timing{0.001, 0.05, 0.005, 0.3, 0.02, 0.02}};
};

} // namespace

TEST_F(InsertTest, PastesAndPutsEveryFormatOfTheEarlierClipboardBack)
{
    // A copy, because the paste replaces the fake's contents and the restore fills them again.
    const ClipboardContents earlier = clipboard.contents;
    // The blanks in front and the line break at the end are trimmed: what reaches the clipboard is
    // "hello 🎉", as the events below show.
    const Insert::Delivered delivered = insert.deliverNow(QStringLiteral("  hello 🎉\n"), target(), {});
    EXPECT_EQ(delivered.outcome, Insert::Outcome::sent);
    EXPECT_EQ(delivered.reason(), QStringLiteral("paste-sent"));
    ASSERT_EQ(keys.posted.size(), 1u);
    EXPECT_EQ(keys.posted[0], PasteChord::ctrlV);
    // The whole list is compared, so the order is fixed too: the old contents are saved before
    // ours are written, and they come back after the app has fetched.
    EXPECT_EQ(clipboard.events, (QStringList{QStringLiteral("snapshot"), QStringLiteral("set hello 🎉"),
                                             QStringLiteral("fetched hello 🎉"), QStringLiteral("restored")}));
    ASSERT_EQ(clipboard.contents.formats.size(), 2u);
    EXPECT_EQ(clipboard.contents.data(QStringLiteral("image/png")), earlier.data(QStringLiteral("image/png")));
}

TEST_F(InsertTest, APasteLooksForTheFocusedElementOnceAndOnceForEachFreshDecision)
{
    const FieldTarget t = target();
    // Set to zero after the snapshot, so that only the looks made by deliverNow are counted.
    accessibility.focusLookups = 0;
    EXPECT_EQ(insert.deliverNow(QStringLiteral("hello"), t, {}).outcome, Insert::Outcome::sent);
    // The guard's own look, then one before the clipboard is written and one before the chord: the decision
    // between them takes the remembered look while the same app is in front.
    EXPECT_EQ(accessibility.focusLookups.load(), 3);
}

TEST_F(InsertTest, AnEmptyClipboardComesBackEmpty)
{
    // Nothing to save is not a failure to save: the paste goes ahead, and the restore leaves the
    // clipboard empty instead of leaving "hi" on it.
    clipboard.contents = {};
    EXPECT_EQ(insert.deliverNow(QStringLiteral("hi"), target(), {}).outcome, Insert::Outcome::sent);
    EXPECT_TRUE(clipboard.contents.isEmpty());
}

TEST_F(InsertTest, WhatThePersonCopiesMeanwhileStays)
{
    // The person's copy lands after the app's fetch and before the restore. The paste still counts
    // as sent, but the clipboard is no longer ours to put back.
    keys.onPaste = [this] {
        clipboard.fetchByApp();
        clipboard.copyByPerson(QStringLiteral("mine"));
    };
    EXPECT_EQ(insert.deliverNow(QStringLiteral("hello"), target(), {}).outcome, Insert::Outcome::sent);
    EXPECT_FALSE(clipboard.events.contains(QStringLiteral("restored")));
    EXPECT_EQ(clipboard.contents.data(QStringLiteral("UTF8_STRING")), QByteArray("mine"));
}

TEST_F(InsertTest, ACopyMeanwhileStopsTheStillsAndIsNotOverwritten)
{
    const Path first = dir.write(QStringLiteral("s001.png"), "one");
    const Path second = dir.write(QStringLiteral("s002.png"), "two");
    // The chord is already in keys.posted when onPaste runs, so size 1 means the words' own chord.
    // The copy comes right after it, before either still has had its turn.
    keys.onPaste = [this] {
        clipboard.fetchByApp();
        if (keys.posted.size() == 1)
            clipboard.copyByPerson(QStringLiteral("mine"));
    };
    EXPECT_EQ(insert.deliverNow(QStringLiteral("hello"), target(), {}, {first, second}).outcome, Insert::Outcome::sent);
    // One chord out of a possible three: words, first still, second still.
    EXPECT_EQ(keys.posted.size(), 1u);
    EXPECT_EQ(clipboard.contents.data(QStringLiteral("UTF8_STRING")), QByteArray("mine"));
    EXPECT_FALSE(clipboard.events.contains(QStringLiteral("restored")));
}

TEST_F(InsertTest, StillsFollowTheWordsAndAnUnreadableOneIsSkipped)
{
    const Path second = dir.write(QStringLiteral("s002.png"), "two");
    EXPECT_EQ(insert.deliverNow(QStringLiteral("hello"), target(), {}, {dir.file(QStringLiteral("gone.png")), second})
                  .outcome,
              Insert::Outcome::sent);
    // The words and s002.png. The missing file in front of it costs no chord and does not end the
    // run.
    EXPECT_EQ(keys.posted.size(), 2u);
    EXPECT_TRUE(clipboard.events.contains(QStringLiteral("fetched two")));
    EXPECT_EQ(clipboard.events.back(), QStringLiteral("restored"));
}

TEST_F(InsertTest, TheRestoreWaitsForABusyAppToFetchTheText)
{
    std::thread late;
    // The tool's fetch is logged with the same text as the app's. The expected events are snapshot
    // (0), set (1), the tool's fetch (2), the app's fetch (3), restored (4).
    keys.onPaste = [&] {
        // A clipboard tool of another program reads every new clipboard at once: that is no paste.
        clipboard.fetchByApp(77);
        late = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(120)); // well after the keystroke
            clipboard.fetchByApp();
        });
    };
    // The app's fetch comes well inside the wait for it, however slowly a loaded machine starts its thread.
    Insert patient{services, Insert::Timing{0.001, 0.05, 0.005, 30.0, 0.02, 0.02}};
    EXPECT_EQ(patient.deliverNow(QStringLiteral("hello"), target(), {}).outcome, Insert::Outcome::sent);
    // Joined before the events are read, since the thread adds to them, and before late is
    // destroyed, since destroying a joinable thread ends the program.
    late.join();
    const qsizetype fetched = clipboard.events.lastIndexOf(QStringLiteral("fetched hello"));
    // Must hold before the order is compared: with no fetch at all lastIndexOf gives -1, which is
    // below the index of any restore and would pass.
    ASSERT_EQ(clipboard.events.count(QStringLiteral("fetched hello")), 2) << clipboard.events.join(u'|').toStdString();
    EXPECT_LT(fetched, clipboard.events.indexOf(QStringLiteral("restored")));
}

TEST_F(InsertTest, TheRestoreFollowsTheFetchesNotATime)
{
    // However long the app may take to fetch, the paste ends once it has: the take's end waits for the fetch,
    // not for a time.
    Insert patient{services, Insert::Timing{0.001, 0.05, 0.005, 60.0, 0.02, 0.02}};
    const Path still = dir.write(QStringLiteral("s001.png"), "one");
    const double start = monotonicSeconds();
    EXPECT_EQ(patient.deliverNow(QStringLiteral("hello"), target(), {}, {still}).outcome, Insert::Outcome::sent);
    // Running out even one of the 60 s waits, for the words or for the still, would break this
    // bound.
    EXPECT_LT(monotonicSeconds() - start, 30.0);
    EXPECT_EQ(keys.posted.size(), 2u);
    EXPECT_EQ(clipboard.events.back(), QStringLiteral("restored"));

    // An app that fetches twice for one paste gets the words both times.
    std::thread again;
    keys.onPaste = [&] {
        clipboard.fetchByApp();
        // The second fetch comes 50 ms after the first, from another thread, while deliverNow
        // still holds the words on the clipboard.
        again = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            clipboard.fetchByApp();
        });
    };
    // The list is compared as a whole below, so the events of the first paste have to go.
    clipboard.events.clear();
    // The 3.0 keeps the words available after a fetch. With the 0.02 used elsewhere the restore
    // would come before the second fetch at 50 ms.
    Insert twice{services, Insert::Timing{0.001, 0.05, 0.005, 60.0, 3.0, 0.02}};
    EXPECT_EQ(twice.deliverNow(QStringLiteral("hello"), target(), {}).outcome, Insert::Outcome::sent);
    again.join();
    EXPECT_EQ(clipboard.events,
              (QStringList{QStringLiteral("snapshot"), QStringLiteral("set hello"), QStringLiteral("fetched hello"),
                           QStringLiteral("fetched hello"), QStringLiteral("restored")}));

    // An app that fetches at once still has the words for the first moments after the keystroke.
    keys.onPaste = [&] { clipboard.fetchByApp(); };
    clipboard.events.clear();
    Insert prompt{services, Insert::Timing{0.001, 0.05, 0.005, 60.0, 0.02, 0.4}};
    // Read before the call, so the span also holds the steps that come before the keystroke. It
    // can only be longer than the wait after the chord, never shorter.
    const double chord = monotonicSeconds();
    EXPECT_EQ(prompt.deliverNow(QStringLiteral("hello"), target(), {}).outcome, Insert::Outcome::sent);
    // The fetch comes at once and the wait for a further one is 0.02 s, so it is the last time,
    // 0.4 s, that holds the restore back.
    EXPECT_GE(monotonicSeconds() - chord, 0.4);
    EXPECT_EQ(clipboard.events.back(), QStringLiteral("restored"));
}

TEST_F(InsertTest, AChordThatNobodyFetchesIsNoPasteUnlessAManagerServesOurText)
{
    // At the paste's own times: the app's fetch is waited for up to 4 s after the chord, as long as the stills'
    // window, so a wait that ran its course would leave no still its turn.
    Insert real{services};
    struct Case {
        bool managerServes;
        Insert::Outcome outcome;
        const char* reason;
    };
    for (const Case& c : {Case{false, Insert::Outcome::offerCopy, "paste-not-fetched"},
                          Case{true, Insert::Outcome::sent, "paste-sent"}}) {
        SCOPED_TRACE(c.reason);
        clipboard.events.clear();
        // Both cases share the fixture, and a chord left over from the first would be counted in
        // the second.
        keys.posted.clear();
        // With no reaction set, the chord goes out and no app fetches the words.
        keys.onPaste = {};
        clipboard.managerServes = c.managerServes;
        const Path one = dir.write(QStringLiteral("s001.png"), "one");
        const Path two = dir.write(QStringLiteral("s002.png"), "two");
        const double start = monotonicSeconds();
        const Insert::Delivered delivered = real.deliverNow(QStringLiteral("hello"), target(), {}, {one, two});
        const double took = monotonicSeconds() - start;
        EXPECT_EQ(delivered.outcome, c.outcome);
        // With a manager three chords go out, for the words and both stills. At half a second each
        // that makes the 1.5 s expected below. Without one, the single chord uses up the whole 4
        // s.
        EXPECT_EQ(delivered.reason(), QString::fromLatin1(c.reason));
        // Unfetched words take no still after them; the earlier clipboard comes back either way.
        EXPECT_EQ(keys.posted.size(), c.managerServes ? 3u : 1u);
        EXPECT_EQ(clipboard.events.back(), QStringLiteral("restored"));
        if (c.managerServes) {
            // A manager's fetch cannot be seen: half a second after each chord is all the wait.
            EXPECT_GE(took, 1.5);
            EXPECT_LT(took, 3.0);
        } else {
            EXPECT_GE(took, 4.0);
            EXPECT_LT(took, 6.0);
        }
    }
}

TEST_F(InsertTest, NoWindowInFrontIsNoField)
{
    // Taken while a window is still in front, for the delivery further down.
    const FieldTarget before = target();
    desktop.nothingInFront = true;
    const FieldTarget::Snapshot none = FieldTarget::snapshot(services);
    ASSERT_TRUE(std::holds_alternative<PasteRefusal>(none));
    EXPECT_EQ(rawValue(std::get<PasteRefusal>(none)), QStringLiteral("no-frontmost"));
    // A take read before the last window went is not pasted into nothing either.
    EXPECT_EQ(insert.deliverNow(QStringLiteral("hello"), before, {}).reason(), QStringLiteral("focus-app-changed"));
    EXPECT_TRUE(keys.posted.empty());
    // Empty means that not even a snapshot was taken: the guard comes before the first clipboard
    // step.
    EXPECT_TRUE(clipboard.events.isEmpty());
}

TEST_F(InsertTest, NothingIsEverPastedIntoAPasswordField)
{
    accessibility.focus->role = QStringLiteral("password text");
    const FieldTarget t = target();
    EXPECT_TRUE(t.isSecure);
    // The decision at stop and the delivery refuse each on its own, so a caller that skipped the
    // first would still be stopped by the second.
    const Insert::Decided dry = insert.decideNow(QStringLiteral("secret"), t, {}, false, true);
    EXPECT_EQ(dry.decision.reason(), QStringLiteral("secure"));
    const Insert::Delivered delivered = insert.deliverNow(QStringLiteral("secret"), t, {});
    EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
    EXPECT_EQ(delivered.reason(), QStringLiteral("secure"));
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_TRUE(clipboard.events.isEmpty());
}

TEST_F(InsertTest, AFieldThatTurnsIntoAPasswordFieldIsRefusedToo)
{
    // Taken while the field was still an ordinary one, so the refusal has to come from the look
    // that deliverNow makes itself and not from the target's own flag.
    const FieldTarget t = target();
    accessibility.focus->role = QStringLiteral("password text");
    EXPECT_EQ(insert.deliverNow(QStringLiteral("secret"), t, {}).reason(), QStringLiteral("secure"));
    EXPECT_TRUE(keys.posted.empty());
}

TEST_F(InsertTest, AnAppWithoutAnAccessibilityTreeStillGetsThePaste)
{
    // A missing focused element is no refusal: the snapshot still gives a target, and the window
    // class then picks the chord. XTerm gets Shift+Insert where the fixture's usual window gets
    // Ctrl+V.
    accessibility.focus.reset();
    desktop.front.wmClass = QStringLiteral("XTerm");
    EXPECT_EQ(insert.deliverNow(QStringLiteral("ls"), target(), {}).outcome, Insert::Outcome::sent);
    ASSERT_EQ(keys.posted.size(), 1u);
    EXPECT_EQ(keys.posted[0], PasteChord::shiftInsert);
}

TEST_F(InsertTest, GuardsStopBeforeTheClipboardIsTouched)
{
    // Only blanks and a line break: nothing is left after trimming, which is an outcome of its own
    // and not an offer to copy.
    EXPECT_EQ(insert.deliverNow(QStringLiteral(" \n "), target(), {}).outcome, Insert::Outcome::empty);
    // Without a target the refusal handed in is given back as the reason; without that as well,
    // the reason is "no-target".
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), std::nullopt, PasteRefusal::untrusted).reason(),
              QStringLiteral("untrusted"));
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), std::nullopt, {}).reason(), QStringLiteral("no-target"));

    const FieldTarget t = target();
    desktop.front.window = 43;
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), t, {}).reason(), QStringLiteral("focus-window-changed"));
    // The target's window is in front again, so the next refusal can come only from the list of
    // activated apps.
    desktop.front.window = 42;
    desktop.activated = {9999, 4242};
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), t, {}).reason(), QStringLiteral("focus-app-changed"));
    EXPECT_TRUE(keys.posted.empty());
    EXPECT_TRUE(clipboard.events.isEmpty());

    // Cleared so that the guards pass and the delivery gets as far as the snapshot.
    desktop.activated.clear();
    clipboard.snapshotFails = true;
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), target(), {}).reason(),
              QStringLiteral("pasteboard-unsnapshotable"));
    EXPECT_TRUE(keys.posted.empty());
}

// Each step of the paste that can fail says which: the old clipboard could not be saved, ours could not be
// written, or the chord could not be posted; whatever was written is taken back.
TEST_F(InsertTest, EachFailingStepOfThePasteHasItsOwnReason)
{
    struct Case {
        const char* name;
        // Run after the flags are reset, so that each round has exactly one broken step.
        std::function<void()> breakIt;
        PasteRefusal refusal;
        QStringList events;
    };
    // The events show how far each round got: a failed snapshot logs nothing, a failed write
    // leaves only the snapshot, and a failed chord comes after the write, so the old contents must
    // come back.
    for (const Case& c : {Case{"snapshot", [&] { clipboard.snapshotFails = true; }, PasteRefusal::clipboardUnsaved, {}},
                          Case{"write",
                               [&] { clipboard.writeFails = true; },
                               PasteRefusal::clipboardUnwritten,
                               {QStringLiteral("snapshot")}},
                          Case{"chord",
                               [&] { keys.postFails = true; },
                               PasteRefusal::keystrokeFailed,
                               {QStringLiteral("snapshot"), QStringLiteral("set x"), QStringLiteral("restored")}}}) {
        SCOPED_TRACE(c.name);
        clipboard.snapshotFails = clipboard.writeFails = keys.postFails = false;
        clipboard.events.clear();
        c.breakIt();
        const Insert::Delivered delivered = insert.deliverNow(QStringLiteral("x"), target(), {});
        EXPECT_EQ(delivered.outcome, Insert::Outcome::offerCopy);
        EXPECT_EQ(delivered.refusal, c.refusal);
        EXPECT_EQ(clipboard.events, c.events);
        EXPECT_TRUE(keys.posted.empty());
    }
    // The names the log and the take lines give them.
    EXPECT_EQ(rawValue(PasteRefusal::clipboardUnsaved), QStringLiteral("pasteboard-unsnapshotable"));
    EXPECT_EQ(rawValue(PasteRefusal::clipboardUnwritten), QStringLiteral("clipboard-unwritten"));
    EXPECT_EQ(rawValue(PasteRefusal::keystrokeFailed), QStringLiteral("keystroke-failed"));
}

TEST_F(InsertTest, AStartKeyStillHeldGivesUpAndThePenKeyIsWaitedFor)
{
    Settings::setHoldKey(HoldKey::option);
    // Alt stands for the start key here and is never let go, so the delivery runs out of patience
    // and no chord is posted.
    keys.hold({.alt = true});
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), target(), {}).reason(), QStringLiteral("modifiers-timeout"));
    EXPECT_TRUE(keys.posted.empty());

    keys.hold({.leftCtrl = true}); // the pen key
    // Lets the key go 150 ms in, while deliverNow is already waiting on the test's thread.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        keys.hold({});
    });
    // The 5.0 leaves far more time than the 150 ms until the release, so a slow thread start does
    // not turn this into a timeout.
    EXPECT_EQ(insert.deliverNow(QStringLiteral("x"), target(), {}, {}, 5.0).outcome, Insert::Outcome::sent);
    release.join();
}

TEST_F(InsertTest, APageRefusesOnlyOnceItsTreeHasSettled)
{
    accessibility.focus = ElementInfo{
        {QStringLiteral(":1.5"), QStringLiteral("/doc")}, QStringLiteral("document web"), false, true, false};
    // The wake answers only when the test says so; until then the tree is not settled.
    std::vector<std::function<void()>> pending;
    TreeWake slow(accessibility, clock, [&](std::function<void()> fn) { pending.push_back(std::move(fn)); });
    // A copy with only the wake exchanged: both sets of services read the same fakes.
    InsertionServices withSlow = services;
    withSlow.wake = &slow;
    Insert dry(withSlow, Insert::Timing{0.001, 0.05, 0.005, 0.3, 0.02, 0.02});
    // Taking the snapshot asks for the app's tree by itself, which puts the one entry into
    // pending.
    const FieldTarget t = std::get<FieldTarget>(FieldTarget::snapshot(withSlow));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(slow.settled(t.pid, t.wmClass));
    // Not settled: a page does not refuse yet (the settle window ran out on this clock at once).
    clock.advance(TreeWake::settleWindow);
    EXPECT_EQ(dry.decideNow(QStringLiteral("…"), t, {}, false, true).decision.reason(), QStringLiteral("paste"));
    // The answer alone is not enough: the settle window counts from it, so the clock has to move
    // by a whole window again before the page may refuse.
    pending.front()();
    clock.advance(TreeWake::settleWindow);
    EXPECT_EQ(dry.decideNow(QStringLiteral("…"), t, {}, false, true).decision.reason(),
              QStringLiteral("no-input-page"));
}

TEST(TreeWake, RemembersWhoWasAskedAndWhenTheyAnswered)
{
    FakeAccessibility accessibility;
    ManualClock clock;
    std::vector<std::function<void()>> pending;
    TreeWake wake(accessibility, clock, [&](std::function<void()> fn) { pending.push_back(std::move(fn)); });
    const QString app = QStringLiteral("Chromium");

    EXPECT_TRUE(wake.settled(7, app)); // never asked: nothing to wait for
    wake.request(7, app);
    clock.advance(1);
    // The second request at 1 s starts the window afresh: what is left below is a whole
    // settleWindow, not one second less.
    wake.request(7, app); // not answered yet: asked again, and the time moves
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_FALSE(wake.settled(7, app));
    EXPECT_DOUBLE_EQ(wake.settleLeft(7, app), TreeWake::settleWindow);

    // The answer is read when the queued work runs, not when it was asked for, so setting it here
    // decides what pending[0] reports.
    accessibility.answer = WakeAnswer::unanswered;
    pending[0]();
    EXPECT_FALSE(wake.settled(7, app));
    clock.advance(TreeWake::settleWindow);
    EXPECT_DOUBLE_EQ(wake.settleLeft(7, app), 0.0); // the wait runs out although it never settled
    EXPECT_FALSE(wake.settled(7, app));

    accessibility.answer = WakeAnswer::on;
    // From here the app counts as answered, but settled waits for one more window after the
    // answer.
    pending[1]();
    EXPECT_FALSE(wake.settled(7, app));
    clock.advance(TreeWake::settleWindow);
    EXPECT_TRUE(wake.settled(7, app));
    wake.request(7, app); // answered once: never asked again
    EXPECT_EQ(pending.size(), 2u);
}

TEST(TreeWake, TheWatchWakesEachAppThatComesToTheFrontButOurOwn)
{
    FakeAccessibility accessibility;
    FakeDesktop desktop;
    ManualClock clock;
    TreeWake wake(accessibility, clock, [](std::function<void()> fn) { fn(); });
    // Starting wakes the app already in front, which is the one wake counted below. The second
    // start adds none.
    wake.startWatch(desktop);
    wake.startWatch(desktop);
    EXPECT_EQ(accessibility.wakes, 1);
    ASSERT_TRUE(desktop.handler);
    desktop.handler(FrontWindow{5, 77, QStringLiteral("Chromium"), {}, {}});
    // Our own process is passed over: the count stays at 2, one from the start and one for process
    // 77.
    desktop.handler(
        FrontWindow{6, static_cast<int32_t>(QCoreApplication::applicationPid()), QStringLiteral("tolva"), {}, {}});
    EXPECT_EQ(accessibility.wakes, 2);
    wake.stopWatch();
    // The handler must be gone before wake is, since wake is destroyed first at the end of the
    // test.
    EXPECT_FALSE(desktop.handler);
}

TEST_F(InsertTest, TheQueuedPasteAnswersOnTheMainThreadAndTheDryRunOnItsCaller)
{
    std::optional<Insert::Outcome> outcome;
    bool postedOnMain = false;
    insert.deliver(
        QStringLiteral("hello"), target(), {}, pasteKeysNow(), {}, 0.5, [&] { postedOnMain = isMainThread(); },
        [&](const Insert::Delivered& delivered) {
            EXPECT_TRUE(isMainThread());
            outcome = delivered.outcome;
        });
    // deliver returns before the result is there, and the callbacks come on this main thread, so
    // the wait has to let its events run. It is an assertion because the next line reads the
    // value.
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, Insert::Outcome::sent);
    EXPECT_TRUE(postedOnMain);

    // No wait here: the dry run hands its decision straight back to the caller.
    const Insert::Decided decided = insert.decideNow(QStringLiteral("…"), target(), {}, false, true);
    EXPECT_TRUE(decided.target.has_value());
    EXPECT_TRUE(decided.decision.isPaste());
}
