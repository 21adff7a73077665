/*
 * Takes a Dictation through whole takes, from the press to a paste, a pause, the bar or a failure,
 * with fakes standing in for the microphone, the recogniser, the field, the agents and the Trash.
 * Most tests run on one queue drained by hand and a manual clock: queued work waits for a drain,
 * and a deadline falls due when the clock is moved, so a press is usually followed by settle().
 * What happened is then read from the phase, from what the view was told, from the take records in
 * the log and from the stamps and files in the capture's folder. A smaller fixture near the end
 * runs a few takes on real queues, where the tests poll with waitUntil instead and look at how a
 * quit waits.
 */
#include "dictation/Dictation.h"
#include "dictation/TakeLog.h"

#include "Fakes.h"
#include "base/Json.h"
#include "base/Log.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/LogText.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QDir>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using Source = CaptureFlow::Source;
using Phase = CaptureFlow::Phase;

namespace {

/// The ports every test binds alike: the services stand-ins.
struct Services {
    // References, since the fixture owns the fakes and a Services is a temporary that lives for a
    // single bind call.
    FakeAudio& audio;
    FakeWords& words;
    FakeField& field;
    FakeDeliverer& deliverer;
    FakeCleaner& cleaner;
    FakeJoiner& joiner;
    FakeTrash& trash;

    // Hands plain addresses to the ports, so the fakes must outlive the Dictation made from them.
    // Queues, view and the rest are left to the fixture, as these differ between the two.
    void bind(Dictation::Ports& ports) const
    {
        ports.audioIn = &audio;
        ports.words = &words;
        ports.field = &field;
        ports.deliverer = &deliverer;
        ports.cleaner = &cleaner;
        ports.joiner = &joiner;
        ports.trash = &trash;
    }
};

class DictationTest : public ::testing::Test {
protected:
    // The library path is set before the first Dictation is made. The audio hook drains the queue
    // while talk() is still running, so a test can look at the result of sound without a settle(),
    // as the hold test does with "speaking".
    void SetUp() override
    {
        Settings::setSaveDirPath(library);
        audio.afterBuffer = [this] { queue.drain(); };
        make();
    }
    // Ends the Dictation while everything its ports and hooks point to still exists. Member order
    // alone would not do for SpokenRouteTest: its command list, which onCommand writes to, is
    // destroyed before the members of this base.
    void TearDown() override { dictation.reset(); }

    // Replaces the Dictation over the same fakes. Hooks such as onCommand or ownStop that were set
    // on the earlier object are gone after this, while the fakes keep what they have recorded.
    void make(bool withLive = false)
    {
        Dictation::Ports ports;
        ports.clock = &clock;
        // Main, audio and discard work share one queue with the ordinary background and file work,
        // so a drain runs all of it on the test's own thread.
        ports.main = ports.audio = ports.discard = queue.executor();
        // A silent field parks the reading's trip, the first work that goes off the main thread at a stop.
        ports.background = [this](std::function<void()> task) {
            (std::exchange(field.silent, false) ? field.reads : queue).executor()(std::move(task));
        };
        // The file queue parks its work while `holdFile` is set, as a disk that is slow to answer would.
        ports.file = [this](std::function<void()> task) { (holdFile ? slowFile : queue).executor()(std::move(task)); };
        Services{audio, words, field, deliverer, cleaner, joiner, trash}.bind(ports);
        // Without the live engine a take's words come from FakeWords, which is what most tests
        // want; liveTake() asks for the engine.
        ports.live = withLive ? &live : nullptr;
        ports.view = &view;
        ports.agents = &agents;
        // The number turns up in the log: the first take of a Dictation is written as 812.1 and
        // the next as 812.2, and many checks below search for these names.
        ports.pid = 812;
        // The new object is built before the assignment destroys the old one, so on a second call
        // both exist for a moment with the same fakes.
        dictation = std::make_unique<Dictation>(ports);
        dictation->present();
    }

    // Drains the main queue alone. Work parked in slowFile or field.reads stays there until a test
    // drains that queue by name.
    void settle() { queue.drain(); }
    // The loop stops at 1e-9 rather than zero, because taking 0.05 away again and again leaves a
    // rounding remainder. advance(20.1) is 402 steps, with a settle() after each.
    void advance(double seconds)
    {
        // In steps, so that what each deadline queues runs before the next one falls due.
        for (double left = seconds; left > 1e-9; left -= 0.05) {
            clock.advance(std::min(0.05, left));
            settle();
        }
    }

    /// A tapped take whose live words, "heard live", come in time, with the live engine wired.
    void liveTake()
    {
        // Wires the engine by making a new Dictation, so a caller that needs a hook must set it
        // after this; settings may be set before.
        make(true);
        dictation->press(Source::key);
        settle();
        audio.talk(1.5);
        Transcript heard;
        heard.locale = QStringLiteral("en_US");
        heard.text = QStringLiteral("heard live");
        heard.words = {{0, 0.4, QStringLiteral("heard")}, {0.5, 0.9, QStringLiteral("live")}};
        // Resolved before the stop, so the words are already there when the take needs them. The
        // closing 0.2 is what the log later reports as "+200ms".
        live.last->outcome.resolve(LiveResult{LiveResult::Verdict::use, {}, heard, 0.2});
        dictation->press(Source::key);
        settle();
    }

    /// Press, talk, press: one tapped take.
    void tapTake(double seconds = 1.5)
    {
        dictation->press(Source::key);
        settle();
        // Read while the take is recording, because tests look into the folder after the take has
        // ended. It stays an empty path if the press started nothing.
        lastDir = dictation->takeDir().value_or(Path());
        audio.talk(seconds);
        dictation->press(Source::key);
        settle();
    }

    /// The log's lines as written, each with its stamp.
    static QStringList logLines() { return logText().split('\n', Qt::SkipEmptyParts); }
    /// What the take records of the log say, in order ("start key", "end pasted").
    static QStringList takeLines()
    {
        // Takes are not told apart here: the records of several takes follow each other in the
        // order they were logged. A test that needs to know whose record it is looks for "#812.1"
        // in the raw lines.
        QStringList lines;
        for (const QString& line : logLines()) {
            // A line that is no take record reads as nothing and is left out, which lets a test
            // compare the whole list and so notice a record too many.
            if (const auto record = TakeLog::read(line))
                lines.append(record->what);
        }
        return lines;
    }
    /// Whether some line of the log holds exactly `text` after its stamp.
    static bool hasLine(const QString& text)
    {
        // The space in front makes the match begin at a word: "take #812.2 start click" cannot be
        // met by the tail of a longer word, and nothing may follow it on the line.
        const QString ending = QLatin1Char(' ') + text;
        for (const QString& line : logLines()) {
            if (line.endsWith(ending))
                return true;
        }
        return false;
    }
    // Finds the text anywhere in a line, over the whole log so far. In a test that loops over
    // cases, an earlier round's line would count too, so a check that something was not logged
    // needs a log of its own.
    bool logged(const QString& part)
    {
        for (const QString& line : logLines()) {
            if (line.contains(part))
                return true;
        }
        return false;
    }
    // Full paths of the capture folders, sorted by name. A library that cannot be listed, for
    // instance because no take has made it yet, gives an empty list rather than a failure.
    QStringList captures() const
    {
        QStringList found;
        for (const QString& name : Files::list(library).value_or(QStringList())) {
            if (RecordingPackage::hasExtension(name))
                found.append(Paths::join(library, name));
        }
        found.sort();
        return found;
    }
    // The capture must have a meta file that holds a JSON object; the result is dereferenced
    // without a check.
    QJsonObject meta(const Path& capture) const { return *Json::readObject(CaptureMeta::path(capture)); }

    // Comes first because the paths of the library and the Trash are made from it, and members are
    // initialised in the order they are declared.
    TestHome home;
    TempDir& dir = home.dir;
    Path library = dir.file("Library");
    ManualClock clock;
    FakeQueue queue;
    FakeQueue slowFile;
    // Read anew for each piece of file work, so a test can let the first part of a stop through
    // and park what follows.
    bool holdFile = false;
    FakeAudio audio{clock};
    FakeLive live;
    FakeWords words;
    FakeField field;
    FakeDeliverer deliverer;
    FakeView view;
    FakeCleaner cleaner;
    FakeAgents agents;
    FakeJoiner joiner;
    FakeTrash trash{dir.file("Trash")};
    std::unique_ptr<Dictation> dictation;
    // The folder of the latest tapTake(), overwritten by the next one. A test with two takes
    // copies it in between.
    Path lastDir;
    // References to the view's own lists: clearing notices or errors between rounds clears what
    // the view has recorded.
    QStringList& notices = view.notices;
    QStringList& errors = view.errors;
};

// The plain road from beginning to end, with the hold as the way to start and stop. The other
// tests mostly check where a take leaves this road.
TEST_F(DictationTest, HoldTalkAndLetGoPastesIntoTheField)
{
    words.text = QStringLiteral("um hello there");
    dictation->holdDown(Source::key, 0.2);
    settle();
    EXPECT_EQ(dictation->phase(), Phase::recording);
    EXPECT_TRUE(dictation->takeDir().has_value());
    audio.talk(2.0);
    EXPECT_TRUE(view.calls.contains("speaking")); // after the hold's lumo delay
    dictation->holdUp(HoldEnd::stop);
    settle();

    ASSERT_EQ(deliverer.pastes.size(), 1u);
    // The spoken "um" is gone because cleanup is on; with the setting off at the press, the next
    // test gets "um hello there" pasted as it was said.
    EXPECT_EQ(deliverer.pastes[0].text, "hello there");
    EXPECT_EQ(deliverer.pastes[0].controlWait, 0.5);
    // The take is not over when the paste is handed out. It stays in delivering until the
    // deliverer answers, and its end record is written after that.
    EXPECT_EQ(dictation->phase(), Phase::delivering);
    deliverer.answer(0, PasteOutcome::sent);
    settle();

    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_TRUE(view.said.contains("Pasted into Editor"));
    EXPECT_EQ(takeLines(), (QStringList{"start key", "stop hold +2000ms", "route paste", "end pasted"}));
    EXPECT_TRUE(hasLine("dictation: take-protocol 2 pid 812"));
    const QStringList made = captures();
    ASSERT_EQ(made.size(), 1);
    const QJsonObject stamps = meta(made[0]);
    EXPECT_EQ(stamps.value("sessionReady"), true);
    EXPECT_EQ(stamps.value("transcript"), "done");
    EXPECT_TRUE(stamps.contains("endedAt"));
    // The stamped length is 1.9 s although the stop record says +2000ms, so the two must not be
    // used for one another. The tolerance is for the rounding of a double.
    EXPECT_NEAR(stamps.value("duration").toDouble(), 1.9, 1e-6);
    EXPECT_TRUE(Files::exists(Paths::join(made[0], "transcript.json")));
    EXPECT_TRUE(Files::exists(Paths::join(made[0], "session.json")));
    // Despite its extension the file holds the bare pasted text, without quotes or an object
    // around it.
    EXPECT_EQ(*Files::read(Paths::join(made[0], "delivered.json")), "hello there");
    EXPECT_EQ(Settings::recordingsTotal(), 1);
    EXPECT_FALSE(field.watching);
}

// The settings are read once, at the press: what the person changes while the take runs applies from the next.
TEST_F(DictationTest, ATakeGoesByTheSettingsOfItsPress)
{
    Settings::setHoldKey(HoldKey::option);
    words.text = QStringLiteral("um hello there");
    // Run with cleanup on and then off, so that a take which read the setting at its stop would
    // paste the wrong text in either round.
    for (const bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup);
        Settings::setShapeCleanup(cleanup);
        // Kept from before the press, since the hold key that these keys follow from is changed
        // while the take runs.
        const PasteKeys atPress = pasteKeysNow();
        dictation->press(Source::key);
        settle();
        audio.talk(1.5);
        Settings::setShapeCleanup(!cleanup);
        // The first round goes from option to command and the second back to option, so the keys
        // at the press and at the paste differ in both.
        Settings::setHoldKey(cleanup ? HoldKey::command : HoldKey::option);
        dictation->press(Source::key);
        settle();
        ASSERT_FALSE(deliverer.pastes.empty());
        const FakeDeliverer::Paste& paste = deliverer.pastes.back();
        EXPECT_EQ(paste.text, cleanup ? "hello there" : "um hello there");
        // The paste waits for the start key of the press to be up.
        ASSERT_NE(pasteKeysNow(), atPress);
        EXPECT_EQ(paste.keys, atPress);
        deliverer.answer(deliverer.pastes.size() - 1, PasteOutcome::sent);
        settle();
    }
}

// The stop record names what ended the take and how long it ran: 1.5 s of talk gives "stop key
// +1500ms", where the hold wrote "stop hold".
TEST_F(DictationTest, TapAndTap)
{
    tapTake();
    ASSERT_EQ(deliverer.pastes.size(), 1u);
    deliverer.answer(0, PasteOutcome::sent);
    settle();
    EXPECT_EQ(takeLines(), (QStringList{"start key", "stop key +1500ms", "route paste", "end pasted"}));
    EXPECT_TRUE(errors.isEmpty());
}

// A silent take that the person stops is dropped with a notice. The same silence left to run out
// ends as stray, without a word to the person.
TEST_F(DictationTest, AQuickSilentTapIsEmpty)
{
    dictation->press(Source::key);
    settle();
    // The second argument is the level, here low enough to count as silence although buffers do
    // arrive.
    audio.talk(0.5, -90);
    dictation->press(Source::key);
    settle();
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_EQ(notices, QStringList{"Nothing captured"});
    EXPECT_EQ(takeLines().last(), "end empty");
    EXPECT_TRUE(captures().isEmpty());
    EXPECT_TRUE(logged("to the Trash (empty)"));
    EXPECT_TRUE(deliverer.pastes.empty());
}

TEST_F(DictationTest, AQuickSilentTapWithStrokesKeepsItsFolder)
{
    // Two strokes and no word, stopped within a second: the marks are the capture.
    dictation->press(Source::key);
    settle();
    // Taken before the stop, as the folder has to be compared with what is left in the library
    // afterwards.
    const Path capture = *dictation->takeDir();
    audio.talk(0.5, -90);
    dictation->inkActivity();
    dictation->inkActivity();
    dictation->press(Source::key);
    settle();
    EXPECT_TRUE(trash.trashed.isEmpty()) << trash.trashed.join(' ').toStdString();
    EXPECT_EQ(captures(), QStringList{capture});
    EXPECT_FALSE(logged("to the Trash"));
    EXPECT_FALSE(takeLines().contains("end empty"));
    EXPECT_FALSE(notices.contains("Nothing captured"));
}

TEST_F(DictationTest, EscapePausesAndAResumedTakePastesAsOne)
{
    // The fake answers by file name, which shows that each stretch is heard from its own part and
    // that the texts are joined in order.
    words.byName = {{"audio-1.m4a", "first part"}, {"audio-2.m4a", "second part"}};
    dictation->press(Source::key);
    settle();
    audio.talk(1.5);
    dictation->escape();
    settle();
    EXPECT_EQ(dictation->phase(), Phase::paused);
    EXPECT_TRUE(dictation->wantsEsc());
    // The fake view writes its chooser as text: how many agents can be sent to, the label of the
    // paste button or "-" when pasting is not offered, and whether the take can be resumed.
    EXPECT_EQ(view.lastChooser(), "chooser agents=0 paste=Paste into Editor resume=1 check=1");
    EXPECT_EQ(takeLines(), (QStringList{"start key", "stop esc +1500ms", "pause esc"}));
    const Path capture = captures().value(0);
    EXPECT_TRUE(Files::exists(Paths::join(capture, "audio-1.m4a")));
    EXPECT_EQ(meta(capture).value("paused"), true);

    dictation->press(Source::key); // resume
    settle();
    EXPECT_EQ(dictation->phase(), Phase::recording);
    EXPECT_TRUE(audio.opened.last().endsWith("audio-2.m4a"));
    audio.talk(1.0);
    dictation->press(Source::key);
    settle();

    ASSERT_EQ(deliverer.pastes.size(), 1u);
    EXPECT_EQ(deliverer.pastes[0].text, "first part second part");
    deliverer.answer(0, PasteOutcome::sent);
    settle();
    // Each stop counts from the start of its own stretch: after the resume it says +1000ms, not
    // +2500ms. One end record closes both stretches.
    EXPECT_EQ(takeLines(), (QStringList{"start key", "stop esc +1500ms", "pause esc", "resume", "stop key +1000ms",
                                        "route paste", "end pasted"}));
    // The parts exist under their numbered names while the take is paused; once it is finished
    // they are joined into audio.m4a and the numbered files are gone.
    EXPECT_TRUE(Files::exists(Paths::join(capture, "audio.m4a")));
    EXPECT_FALSE(Files::exists(Paths::join(capture, "audio-1.m4a")));
    EXPECT_TRUE(logged("dictation: joined 2 stretches in " + Paths::lastComponent(capture) + " (2.0 s)"));
    EXPECT_EQ(meta(capture).value("paused"), false);
    EXPECT_EQ(meta(capture).value("sessionReady"), true);
    EXPECT_EQ(captures().size(), 1);
}

TEST_F(DictationTest, AResumedStretchThatCannotStartReturnsToThePauseAsItWas)
{
    // No microphone is worth a word; a stretch that could not be saved is not, when the stretches before it are.
    struct Case {
        bool noMicrophone;
        QStringList errors;
    };
    for (const Case& c : {Case{false, {}}, Case{true, {"No microphone"}}}) {
        SCOPED_TRACE(c.noMicrophone ? "no microphone" : "no writer");
        dictation->press(Source::key);
        settle();
        audio.talk(1.5);
        dictation->escape();
        settle();
        ASSERT_EQ(dictation->phase(), Phase::paused);
        // The first capture is this round's because the round before deletes its folder when it is
        // done.
        const Path capture = captures().value(0);
        // Cleared after the pause, so that the checks below see what the failed resume says and
        // the chooser it brings back, not the one from the first pause.
        errors.clear();
        view.calls.clear();

        // One of the two faults is set in each round. Both must come back to the same pause; they
        // differ in whether an error is shown.
        audio.noWriter = !c.noMicrophone;
        audio.noMicrophone = c.noMicrophone;
        dictation->press(Source::key); // resume
        settle();
        EXPECT_EQ(dictation->phase(), Phase::paused);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(view.lastChooser(), "chooser agents=0 paste=Paste into Editor resume=1 check=1");
        EXPECT_TRUE(Files::exists(Paths::join(capture, "audio-1.m4a")));

        // The take is still whole: ended now, it is kept with its first stretch.
        audio.noWriter = audio.noMicrophone = false;
        // Escape means something else here than during recording: on a paused take it ends the
        // take and keeps it.
        dictation->escape();
        settle();
        EXPECT_EQ(takeLines().last(), "end kept");
        EXPECT_EQ(meta(capture).value("sessionReady"), true);
        (void)QDir(capture).removeRecursively();
    }
}

TEST_F(DictationTest, NoFieldPausesAndTheChooserAnswers)
{
    // Answered with the lumo's buttons, as a click answers.
    using Button = std::function<void()> DictationView::Callbacks::*;
    // The button is a pointer to a member of the view's callbacks, so one loop body can press a
    // different button for each row.
    struct Row {
        const char* answer;
        Button button;
        QString notice;
        QString end;
        bool folderStays;
    };
    const Row rows[] = {{"copy", &DictationView::Callbacks::onCopy, "Copied", "end copied", true},
                        {"save", &DictationView::Callbacks::onSave, "Saved", "end kept", true},
                        {"discard", &DictationView::Callbacks::onCancel, "Discarded", "end discarded", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        // With no target there is nowhere to paste, so the stop lands as a pause and the chooser
        // shows "paste=-".
        field.target.reset();
        notices.clear();
        tapTake();
        EXPECT_EQ(dictation->phase(), Phase::paused);
        EXPECT_EQ(view.lastChooser(), "chooser agents=0 paste=- resume=1 check=1");
        EXPECT_TRUE(takeLines().contains("route pause no-target"));
        const Path capture = lastDir;
        (view.callbacks.*row.button)();
        settle();
        EXPECT_EQ(dictation->phase(), Phase::idle);
        EXPECT_EQ(notices, QStringList{row.notice});
        EXPECT_EQ(takeLines().last(), row.end);
        // Copy and save leave the capture in the library; discard takes the folder away.
        EXPECT_EQ(Files::exists(capture), row.folderStays);
        if (row.folderStays) {
            EXPECT_EQ(meta(capture).value("sessionReady"), true);
        }
    }
    // Checked after the loop, over all three rows together: one entry means that save and discard
    // left the clipboard alone.
    EXPECT_EQ(deliverer.copied, QStringList{"hello there"});
}

TEST_F(DictationTest, ASilentTakeIsLetGoAsStray)
{
    dictation->press(Source::key);
    settle();
    audio.talk(0.3, -90);
    // Together with the 0.3 s of silence this brings the clock to 6.8 s, past the point near 6 s
    // at which a take without speech is let go.
    advance(6.5);
    EXPECT_EQ(dictation->phase(), Phase::idle);
    const QStringList lines = takeLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "start key");
    // The prefix leaves room for the clock's steps of 0.05 s: a deadline at 6 s may be noticed a
    // little late, so +6000ms and +6050ms both pass.
    EXPECT_TRUE(lines[1].startsWith("stop stray +60")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "end stray");
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(captures().isEmpty());
    EXPECT_FALSE(view.said.contains("Stopped"));
}

TEST_F(DictationTest, SpeechThatOnlyTheEngineHearsKeepsATakeFromBeingStray)
{
    // Faint sound at a steady level: it never stands out from the room that the level detector learns from it.
    make(true);
    dictation->press(Source::key);
    settle();
    audio.talk(0.5, -45);
    advance(6.5);
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_EQ(takeLines().last(), "end stray");

    // The same sound, in which the engine's voice detector hears someone speak.
    dictation->press(Source::key);
    settle();
    audio.talk(0.5, -45);
    // Shows that the engine was given the callback before it is called; an empty one could not be.
    ASSERT_TRUE(live.callbacks.onVoice);
    live.callbacks.onVoice();
    advance(6.5);
    EXPECT_EQ(dictation->phase(), Phase::recording);
    dictation->press(Source::key);
    settle();
    // How this take ends is left open. What counts is that the voice heard once kept it out of the
    // stray road for longer than the first take lasted.
    EXPECT_NE(takeLines().last(), "end stray");
}

TEST_F(DictationTest, TwoTakesBackToBackPasteInOrder)
{
    words.text = QStringLiteral("first take");
    tapTake();
    ASSERT_EQ(deliverer.pastes.size(), 1u);
    EXPECT_EQ(dictation->phase(), Phase::delivering);

    // The first still pastes when the second begins: it goes on behind.
    words.text = QStringLiteral("second take");
    tapTake();
    // The second take has its words but holds its paste back, so that text reaches the field in
    // the order it was spoken.
    EXPECT_EQ(deliverer.pastes.size(), 1u);
    EXPECT_TRUE(logged("waits to paste after 812.1"));
    EXPECT_TRUE(dictation->isBusy());

    // The answer to the first paste is what lets the second go; no time has to pass.
    deliverer.answer(0, PasteOutcome::sent);
    settle();
    ASSERT_EQ(deliverer.pastes.size(), 2u);
    EXPECT_EQ(deliverer.pastes[1].text, "second take");
    EXPECT_EQ(deliverer.pastes[1].controlWait, 0.5);
    deliverer.answer(1, PasteOutcome::sent);
    settle();
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_FALSE(dictation->isBusy());
    // Gathered from the raw lines because takeLines() drops the take's number, and the order of
    // the two ends is the point here.
    QStringList ends;
    for (const QString& line : logLines()) {
        if (line.contains(" end "))
            ends.append(line);
    }
    ASSERT_EQ(ends.size(), 2);
    EXPECT_TRUE(ends[0].endsWith(" dictation: take #812.1 end pasted")) << ends[0].toStdString();
    EXPECT_TRUE(ends[1].endsWith(" dictation: take #812.2 end pasted")) << ends[1].toStdString();
    EXPECT_EQ(captures().size(), 2);
}

TEST_F(DictationTest, AStuckPasteIsGivenUpAfterAMinute)
{
    tapTake();
    tapTake();
    ASSERT_EQ(deliverer.pastes.size(), 1u);
    // Just past the limit of 60 s. The first paste is still unanswered then, and the second take
    // must not wait on it for good.
    advance(60.1);
    EXPECT_TRUE(logged("dictation: capture 812.1 did not paste in 60 s; kept, and 812.2 goes on"));
    ASSERT_EQ(deliverer.pastes.size(), 2u);
    EXPECT_EQ(errors, QStringList{"Kept, not pasted: it took too long"});
    deliverer.answer(1, PasteOutcome::sent);
    // The first one's paste comes back after all: its take has ended and stays so.
    deliverer.answer(0, PasteOutcome::sent);
    settle();
    // The late answer must not write a second end: a take has one end record, however many answers
    // come in.
    EXPECT_EQ(logLines().filter("#812.1 end").size(), 1);
    EXPECT_TRUE(hasLine("dictation: take #812.1 end kept"));
}

// No buffer arrives at all, as talk() is not called. That is a failure told to the person after
// about 4 s, unlike quiet buffers, which make a stray take after about 6 s.
TEST_F(DictationTest, NoSoundFromTheMicrophone)
{
    dictation->press(Source::key);
    settle();
    advance(4.1);
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_EQ(errors, QStringList{"No sound from the microphone"});
    const QStringList lines = takeLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("stop no-sound +40")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "end failed");
    EXPECT_TRUE(logged("(never got going)"));
}

TEST_F(DictationTest, AFieldReadingThatNeverComesLandsAsAPause)
{
    // Good for one task: the background port clears the flag as it sends the next task to
    // field.reads, and later background work goes to the normal queue again.
    field.silent = true;
    tapTake();
    EXPECT_EQ(dictation->phase(), Phase::stopping);
    // A stop needs both the closed file and the field's reading. The file is in, so after 20 s the
    // take can still be offered as a pause; when it is the file that is missing, the take is kept
    // and ends.
    advance(20.1);
    EXPECT_TRUE(logged("stop did not land in 20 s (file closed, field unread)"));
    EXPECT_EQ(dictation->phase(), Phase::paused);
    EXPECT_EQ(takeLines(), (QStringList{"start key", "stop key +1500ms", "pause no-field"}));
    // The reading that arrives afterwards belongs to nothing.
    field.reads.drain();
    settle();
    EXPECT_EQ(dictation->phase(), Phase::paused);
}

TEST_F(DictationTest, ARefusedPasteOffersTheBar)
{
    tapTake();
    deliverer.answer(0, PasteOutcome::offerCopy, PasteRefusal::focusElementChanged);
    settle();
    EXPECT_EQ(dictation->phase(), Phase::bar);
    EXPECT_EQ(errors, QStringList{"Focus moved. Copy instead."});
    // The bar comes after a paste was tried and refused, so unlike a pause it offers neither
    // another paste nor a resume.
    EXPECT_EQ(view.lastChooser(), "chooser agents=0 paste=- resume=0 check=0");
    EXPECT_TRUE(takeLines().contains("bar refused focus-element-changed"));
    const Path capture = captures().value(0);
    view.callbacks.onCancel();
    settle();
    EXPECT_EQ(notices, QStringList{"Discarded"});
    EXPECT_FALSE(Files::exists(capture));
    EXPECT_EQ(takeLines().last(), "end discarded");
}

TEST_F(DictationTest, SendingFromTheBarHandsTheCaptureOver)
{
    // Bob's flag marks him as stopping, so he is listed but cannot be chosen. The chooser below
    // therefore says agents=1 for two listeners.
    agents.listeners = {{"a1", "Ada", false}, {"b1", "Bob", true}};
    tapTake();
    deliverer.answer(0, PasteOutcome::offerCopy, PasteRefusal::secureInput);
    settle();
    EXPECT_EQ(errors, QStringList{"Couldn't paste. Copy instead."});
    EXPECT_EQ(view.lastChooser(), "chooser agents=1 paste=- resume=0 check=0");
    view.callbacks.onSend("b1"); // stopping: not offered
    // A refused choice leaves the bar standing, and the send to Ada that follows still works on
    // the same capture.
    EXPECT_EQ(errors.last(), "That agent is gone");
    const Path capture = captures().value(0);
    (void)Files::writeAtomically(Paths::join(capture, "claim.json"), QByteArray("{}"));
    view.callbacks.onSend("a1");
    settle();
    EXPECT_EQ(notices, QStringList{"Sent to Ada"});
    EXPECT_EQ(meta(capture).value("target"), "a1");
    EXPECT_EQ(meta(capture).value("held"), false);
    // A claim.json that lay in the folder before the send is gone after it.
    EXPECT_FALSE(Files::exists(Paths::join(capture, "claim.json")));
    // The fake notes the agent's id and the folder in one string, so this also shows that the
    // right capture was handed over, and once.
    EXPECT_EQ(agents.woken, QStringList{"a1 " + capture});
    EXPECT_EQ(takeLines().last(), "end sent");
}

TEST_F(DictationTest, ForgottenTakeKeepsItsPauseAndAPressStartsAnew)
{
    make(true);
    dictation->press(Source::key);
    settle();
    const Path first = *dictation->takeDir();
    audio.talk(1.0);
    // Two minutes without a sound after the last word. The take had speech, so it is paused and
    // kept rather than let go as stray.
    advance(121);
    EXPECT_EQ(dictation->phase(), CaptureFlow::Phase::forgotten);
    EXPECT_FALSE(dictation->wantsEsc());
    EXPECT_TRUE(takeLines().contains("pause silence"));
    // Escape does nothing to a forgotten take, in line with wantsEsc() being false: the key is
    // left to whatever else the person is doing.
    dictation->escape();
    EXPECT_EQ(dictation->phase(), CaptureFlow::Phase::forgotten);
    dictation->press(Source::key);
    settle();
    EXPECT_TRUE(logged("(paused, new capture)"));
    EXPECT_EQ(dictation->phase(), Phase::recording);
    // The press does not resume the forgotten take, as it would an ordinary pause. It ends it,
    // once, finishes it in the library and starts 812.2.
    EXPECT_EQ(logLines().filter("#812.1 end").size(), 1);
    EXPECT_TRUE(logged("held " + Paths::lastComponent(first) + " finished (new capture; ready=true"));
}

TEST_F(DictationTest, AStartThatCannotGetGoingSaysWhy)
{
    audio.micAccess = MicAccess::denied;
    dictation->press(Source::key);
    // Checked without a settle(): refused access is answered within the press itself, before there
    // is a take, so no record is written.
    EXPECT_EQ(errors, QStringList{"Microphone access needed for dictation"});
    EXPECT_TRUE(takeLines().isEmpty());

    audio.micAccess = MicAccess::authorized;
    errors.clear();
    audio.noMicrophone = true;
    dictation->press(Source::key);
    settle();
    EXPECT_EQ(errors, QStringList{"No microphone"});
    EXPECT_EQ(dictation->phase(), Phase::idle);

    // A library that cannot be written to: the take ends, and says so.
    audio.noMicrophone = false;
    errors.clear();
    (void)Files::writeAtomically(dir.file("blocked"), QByteArray("x"));
    // A plain file stands where the library should be, so no capture folder can be made inside it.
    Settings::setSaveDirPath(dir.file("blocked"));
    dictation->press(Source::key);
    settle();
    EXPECT_EQ(errors, QStringList{"Could not save the capture."});
    EXPECT_EQ(dictation->phase(), Phase::idle);
    // Two pairs for three presses, since the one refused for access left no record.
    EXPECT_EQ(takeLines(), (QStringList{"start key", "end failed", "start key", "end failed"}));
}

TEST_F(DictationTest, APressWhileStoppingIsAnsweredOnceItLands)
{
    field.silent = true;
    // The parked reading leaves the take in stopping, which is the state the presses below have to
    // meet.
    tapTake();
    dictation->press(Source::click);
    dictation->press(Source::shortcut); // a second press while stopping is dropped
    field.reads.drain();
    settle();
    EXPECT_EQ(dictation->phase(), Phase::recording);
    // The waiting press keeps its own source: the new take says "start click", not the "key" of
    // the take before it.
    EXPECT_TRUE(hasLine("dictation: take #812.2 start click"));
    EXPECT_FALSE(logged("take #812.3"));
}

TEST_F(DictationTest, AHoldLetGoBeforeItsQueuedPressStartsNothing)
{
    field.silent = true;
    tapTake();
    dictation->holdDown(Source::key, 0.2);
    // Comes while the hold's press is still waiting, so it withdraws that press. Otherwise a
    // recording would start with nobody holding the key.
    dictation->holdUp(HoldEnd::stop);
    EXPECT_TRUE(logged("hold let go before its press was answered, nothing starts"));
    field.reads.drain();
    settle();
    // The first take goes on as if nothing had been pressed and is now waiting for its paste to be
    // answered.
    EXPECT_EQ(dictation->phase(), Phase::delivering);
    EXPECT_FALSE(logged("take #812.2"));
}

} // namespace

namespace {

class SpokenRouteTest : public DictationTest {
protected:
    void SetUp() override
    {
        // The base makes the Dictation, so this must come first; onCommand below is set on that
        // object. The voice setting can follow because it is read at a press.
        DictationTest::SetUp();
        Settings::setVoiceCommands(true);
        agents.listeners = {{"a1", "Ada", false}};
        dictation->onCommand = [this](VoiceRoute::Command command) { commands.append(VoiceRoute::rawValue(command)); };
    }
    QStringList commands;
};

TEST_F(SpokenRouteTest, AnAppCommandRunsInsteadOfAPaste)
{
    words.text = QStringLiteral("open the settings");
    tapTake();
    EXPECT_EQ(commands, QStringList{"openSettings"});
    EXPECT_TRUE(deliverer.pastes.empty());
    EXPECT_EQ(dictation->phase(), Phase::idle);
    // A take that was only a command is not worth keeping, so its folder goes to the Trash once
    // the command has run.
    EXPECT_EQ(takeLines().last(), "end discarded");
    EXPECT_TRUE(logged("to the Trash (voice command)"));
}

TEST_F(SpokenRouteTest, ATrailingCancelKeepsTheTakeUnpasted)
{
    words.text = QStringLiteral("buy milk. cancel");
    tapTake();
    EXPECT_TRUE(deliverer.pastes.empty());
    EXPECT_EQ(notices, QStringList{"Cancelled"});
    EXPECT_EQ(takeLines().last(), "end kept");
    EXPECT_EQ(meta(lastDir).value("voiceCancel"), true);
    // The words are kept without the spoken "cancel", so the saved text is what the person meant
    // to say.
    EXPECT_EQ(*Files::read(Paths::join(lastDir, "delivered.json")), "buy milk.");
}

TEST_F(SpokenRouteTest, ASendSpokenAtAPauseHandsTheTakeOver)
{
    // Without a field the take pauses, and it is at the pause that the closing sentence is heard
    // as a send. With a field the same kind of sentence is pasted as text.
    field.target.reset();
    words.text = QStringLiteral("please fix the page. send it to Ada.");
    tapTake();
    EXPECT_EQ(notices, QStringList{"Sent to Ada"});
    EXPECT_EQ(takeLines().last(), "end sent");
    const QJsonObject stamps = meta(lastDir);
    EXPECT_EQ(stamps.value("target"), "a1");
    EXPECT_EQ(stamps.value("voiceRoute").toObject().value("agent"), "Ada");
    EXPECT_EQ(stamps.value("voiceRoute").toObject().value("phrase"), "send it to Ada");
    // The spoken route is cut off the end and the rest tidied: "please" has become "Please". The
    // phrase itself is stamped above without its full stop.
    EXPECT_EQ(*Files::read(Paths::join(lastDir, "delivered.json")), "Please fix the page.");
}

TEST_F(SpokenRouteTest, ASendHeardAtAPauseIsMadeOnlyToAnAgentStillThereWhenTheTakeIsFinished)
{
    // The pause hears "send it to Ada" and ends the take towards her; who listens once the take is finished
    // decides whether it goes. A take that is no longer the current one then is kept rather than given a bar.
    using Listeners = decltype(agents.listeners);
    struct Case {
        const char* name;
        Listeners after;  // who listens while the take is finished
        bool startsAgain; // a new take starts meanwhile
        bool noLongerRoute;
        QStringList errors;
    };
    const Case cases[] = {
        {"Ada gone", {}, false, true, {}},
        {"Ada gone, behind", {}, true, true, {}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A log for each row, because the checks below also ask that a line is missing. The fresh
        // Dictation starts counting again, so the take is 812.1 in both rows.
        Log::setPath(dir.file(QStringLiteral("row-%1.log").arg(++row)));
        make();
        agents.listeners = {{"a1", "Ada", false}};
        errors.clear();
        notices.clear();
        view.calls.clear();
        field.target.reset();
        words.text = QStringLiteral("please fix the page. send it to Ada.");
        // Runs between hearing the send and finishing the take, which is the gap this test is
        // about. By then the take has already been ended towards a1.
        joiner.whileJoining = [&] {
            agents.listeners = c.after;
            if (c.startsAgain)
                dictation->press(Source::key);
        };
        tapTake();
        EXPECT_TRUE(logged("dictation: ending paused " + Paths::lastComponent(lastDir) + ", send to a1"));
        EXPECT_EQ(logged("no longer a route when finished; the bar"), c.noLongerRoute);
        EXPECT_EQ(logged("capture 812.1 kept behind (send)"), c.startsAgain);
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(notices.isEmpty()) << notices.join(' ').toStdString();
        EXPECT_TRUE(agents.woken.isEmpty());
        // The target is stamped when the hand-over is made, not when it is heard, so a send that
        // falls through leaves no trace in the meta.
        EXPECT_FALSE(meta(lastDir).contains("target"));
        if (c.startsAgain) {
            EXPECT_EQ(TakeLines::endsOf(logText(), 0), QStringList{"kept"});
            EXPECT_EQ(dictation->phase(), Phase::recording);
        } else {
            // No end record yet: the take is still the current one and waits at the chooser for
            // the person. Behind a new take there is nobody to ask, so it ends as kept.
            EXPECT_EQ(TakeLines::endsOf(logText(), 0), QStringList{});
            EXPECT_TRUE(view.lastChooser().startsWith("chooser agents=")) << view.calls.join('|').toStdString();
        }
    }
}

TEST_F(SpokenRouteTest, ANearMissIsPastedAsSaid)
{
    words.text = QStringLiteral("fix the page. send it to Ada.");
    tapTake();
    ASSERT_EQ(deliverer.pastes.size(), 1u);
    EXPECT_EQ(deliverer.pastes[0].text, "fix the page. send it to Ada.");
    // The near miss is logged, so that a send which was pasted instead can be explained from the
    // log.
    EXPECT_TRUE(logged("route: near miss (no marks)"));
}

} // namespace

namespace {

TEST_F(DictationTest, AFileThatClosesLateIsKeptAndFinishedBehind)
{
    // The file comes back after the stop was given up, whole or failed; either way the take is finished in the
    // library and never pasted.
    struct Case {
        bool fails;
        QString cameBack;
        QString finished;
    };
    for (const Case& c : {Case{false, "(kept)", "(late; ready=true transcribed=true)"},
                          Case{true, "(not saved)", "(late, not saved; ready=true transcribed=true)"}}) {
        SCOPED_TRACE(c.cameBack.toStdString());
        errors.clear();
        dictation->press(Source::key);
        settle();
        const Path capture = *dictation->takeDir();
        audio.talk(1.5);
        // Holds back the closing of the file until heldDone(), and failWriter decides what it then
        // reports. Both are set while recording, before the stop asks for the close.
        audio.current->holdFinish = true;
        audio.current->failWriter = c.fails;
        dictation->press(Source::key);
        settle();
        advance(20.1);
        // The mirror of the unread field: here the file is what is missing, so there is no pause
        // to offer, and the take ends as kept.
        EXPECT_EQ(dictation->phase(), Phase::idle);
        EXPECT_EQ(errors, QStringList{"Kept, not pasted: it took too long"});
        EXPECT_TRUE(logged("stop did not land in 20 s (file open, field read)"));
        EXPECT_EQ(takeLines().last(), "end kept");

        audio.current->heldDone();
        settle();
        EXPECT_TRUE(logged("stretch 1 came back after its stop was given up " + c.cameBack));
        EXPECT_TRUE(logged(Paths::lastComponent(capture) + " finished behind " + c.finished));
        // The person was told the take was not pasted and may be typing elsewhere by now, so late
        // words go to the library alone.
        EXPECT_TRUE(deliverer.pastes.empty());
        if (!c.fails) {
            EXPECT_TRUE(meta(capture).contains("endedAt"));
        }
    }
    // One end for each of the two rounds; the file coming back adds none.
    EXPECT_EQ(logLines().filter(" end ").size(), 2);
}

TEST_F(DictationTest, ALandedStopWhoseFileWorkNeverComesBackIsKept)
{
    dictation->press(Source::key);
    settle();
    const Path capture = *dictation->takeDir();
    audio.talk(1.5);
    // Nowhere to paste: the take lands as a pause, whose first part is named on the file queue.
    field.target.reset();
    field.silent = true; // the file closes before the field is read
    dictation->press(Source::key);
    settle();
    // Set after the settle() above, so the stop's own file work has already run. What gets parked
    // is the work of the pause, which follows from the field's reading.
    holdFile = true;
    field.reads.drain();
    settle();
    ASSERT_EQ(dictation->phase(), Phase::stopping);
    // The stop has landed, yet the phase is still stopping. A second limit of 20 s covers that, or
    // a disk that does not answer would block every later press.
    advance(20.1);
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_TRUE(logged("landed but did not leave stopping in 20 s; kept"));
    EXPECT_EQ(errors, QStringList{"Kept, not pasted: it took too long"});
    EXPECT_EQ(takeLines().last(), "end kept");

    // The disk answers at last: the take is finished behind, never pasted.
    holdFile = false;
    slowFile.drain();
    settle();
    EXPECT_TRUE(deliverer.pastes.empty());
    // The work that comes back finishes the capture without ending the take again.
    EXPECT_EQ(logLines().filter(" end ").size(), 1);
    EXPECT_TRUE(logged(Paths::lastComponent(capture) + " finished behind (late; ready=true transcribed=true)"));
    EXPECT_EQ(meta(capture).value("sessionReady"), true);
}

TEST_F(DictationTest, ATakeWhoseMetaCannotBeStampedAtItsStopSaysItCouldNotBeSaved)
{
    dictation->press(Source::key);
    settle();
    const Path capture = *dictation->takeDir();
    audio.talk(1.5);
    // Its stamps can no longer be written: a folder stands where they go.
    ASSERT_TRUE(Files::remove(CaptureMeta::path(capture)));
    // A folder in the place of the file makes the next write of the stamps fail, whatever rights
    // the test runs with.
    ASSERT_TRUE(QDir().mkpath(CaptureMeta::path(capture)));
    dictation->press(Source::key);
    settle();
    EXPECT_TRUE(logged("dictation: could not stamp meta: "));
    EXPECT_TRUE(words.heard.isEmpty()) << "a take that cannot be saved is not transcribed";
    EXPECT_EQ(errors, QStringList{"Could not save the capture."});
    EXPECT_EQ(takeLines().last(), "end failed");
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_TRUE(deliverer.pastes.empty());
}

TEST_F(DictationTest, APauseWhoseFirstPartCannotBeNamedStopsTheTakeInstead)
{
    dictation->press(Source::key);
    settle();
    const Path capture = *dictation->takeDir();
    // Something else already holds the first part's name.
    ASSERT_TRUE(Files::writeAtomically(Paths::join(capture, "audio-1.m4a"), QByteArray("not ours")));
    audio.talk(1.5);
    dictation->escape();
    settle();
    EXPECT_TRUE(logged("dictation: pause failed, stopping instead: "));
    // The pause is undone in the meta as well, so the capture does not look like one that can be
    // resumed.
    EXPECT_EQ(meta(capture).value("paused"), false);
    // The file that held the name is left as it was; the pause gives way instead of overwriting
    // it.
    EXPECT_EQ(*Files::read(Paths::join(capture, "audio-1.m4a")), "not ours");
    // Its words are offered on the bar, as any take that cannot be pasted.
    EXPECT_EQ(view.lastChooser(), "chooser agents=0 paste=- resume=0 check=1");
    EXPECT_TRUE(deliverer.pastes.empty());
}

TEST_F(DictationTest, APauseWithoutWordsOrMarksIsNothingCaptured)
{
    words.text.clear();
    dictation->press(Source::key);
    settle();
    const Path capture = *dictation->takeDir();
    // Sound alone does not make a capture: there was talk at the normal level, but with neither
    // words nor strokes the pause has nothing to keep.
    audio.talk(1.5);
    dictation->escape();
    settle();
    EXPECT_TRUE(logged("nothing captured at its pause"));
    EXPECT_EQ(dictation->phase(), Phase::idle);
    EXPECT_EQ(notices, QStringList{"Nothing captured"});
    EXPECT_EQ(takeLines().last(), "end empty");
    EXPECT_FALSE(Files::exists(capture));
    EXPECT_TRUE(trash.trashed.contains(Paths::lastComponent(capture)));
}

TEST_F(DictationTest, APauseWhoseWordsDoNotComeShowsItsChooserAfterTenSeconds)
{
    // The stretch takes longer to hear than the pause waits for it.
    words.whileHearing = [this](const CancelToken&) { clock.advance(10.1); };
    // The hook above moves the clock by 10.1 s in the middle of the hearing, just over the limit
    // of 10 s. It uses the clock directly, since advance() would drain the queue from inside its
    // own task.
    dictation->press(Source::key);
    settle();
    audio.talk(1.5);
    dictation->escape();
    settle();
    EXPECT_TRUE(logged("words not in after 10 s; the bar"));
    EXPECT_EQ(dictation->phase(), Phase::paused);
    EXPECT_EQ(view.lastChooser(), "chooser agents=0 paste=Paste into Editor resume=1 check=1");
}

TEST_F(DictationTest, LiveWordsThatComeInTimeAreUsed)
{
    liveTake();
    ASSERT_EQ(deliverer.pastes.size(), 1u);
    EXPECT_EQ(deliverer.pastes[0].text, "heard live");
    // The recorder's file was not sent to be heard again, which is the time that live words save.
    EXPECT_TRUE(words.heard.isEmpty());
    EXPECT_TRUE(logged("dictation: live words used (+200ms)"));
    EXPECT_TRUE(logged("(2 words, live)"));
}

TEST_F(DictationTest, ALiveCheckNotDoneAtQuitLeavesNoCopyOfTheVoice)
{
    const auto copies = [] {
        return QDir(Paths::tempDir()).entryList({QStringLiteral("tolva-live-check-*")}, QDir::Dirs);
    };
    // Other runs may have left folders of this kind, so the test compares with what was there
    // before instead of expecting none.
    const QStringList before = copies();
    SettingsStore::standard().set(QStringLiteral("liveTranscriptionCheck"), true);
    liveTake();
    // The paste is left unanswered on purpose: the take must still be open for its copy to exist.
    ASSERT_EQ(deliverer.pastes.size(), 1u);
    ASSERT_EQ(copies().size(), before.size() + 1) << "the check keeps a copy until its take ends";
    // The paste is still unanswered when the app quits: the take ends there, and its check cannot run any more.
    (void)dictation->finishForQuit(0, 0);
    EXPECT_EQ(copies(), before);
}

TEST_F(DictationTest, HoldsTapsAndStrokes)
{
    // A hold released as a tap leaves the take running until the next press.
    dictation->holdDown(Source::key, 0);
    settle();
    dictation->holdUp(HoldEnd::tap);
    EXPECT_EQ(dictation->phase(), Phase::recording);
    audio.talk(0.3, -90);
    // A pen stroke is activity: a take with strokes is never stray.
    dictation->inkActivity();
    dictation->inkActivity();
    // Past the 6 s or so after which the same near silence without strokes would have been let go
    // as stray.
    advance(7);
    EXPECT_EQ(dictation->phase(), Phase::recording);
    dictation->holdDown(Source::key, 0); // stops the take; this hold is bound to nothing
    settle();
    dictation->holdUp(HoldEnd::stop);
    settle();
    // 0.3 s of talk and 7 s of waiting make the +7300ms. The stop comes from the second hold's
    // press, hence "key"; letting that hold go adds nothing.
    EXPECT_EQ(takeLines().mid(0, 2), (QStringList{"start key", "stop key +7300ms"}));
}

} // namespace

namespace {

TEST_F(DictationTest, TheWelcomeWindowTakesTheWordsOfAResumedTakeToo)
{
    QStringList landed;
    bool welcomeOpen = false;
    // Asked at a stop: an empty answer sends the take down its normal road, and an OwnStop takes
    // the words in place of a paste.
    dictation->ownStop = [&](bool) -> std::optional<OwnStop> {
        if (!welcomeOpen)
            return std::nullopt;
        return OwnStop{true, [&](const QString& text, const QList<Path>&) { landed.append(text); }};
    };
    words.byName = {{"audio-1.m4a", "first part"}, {"audio-2.m4a", "second part"}};
    dictation->press(Source::key);
    settle();
    audio.talk(1.5);
    dictation->escape(); // Escape pauses; the welcome is not asked
    settle();
    ASSERT_EQ(dictation->phase(), Phase::paused);

    // Opened between the two stretches, so the answer has to be asked for at the stop that ends
    // the take, not remembered from its first press.
    welcomeOpen = true;
    dictation->press(Source::key);
    settle();
    audio.talk(1.0);
    dictation->press(Source::key);
    settle();
    EXPECT_TRUE(logged("taken by the welcome (its field)"));
    // One delivery with the words of both stretches, although the first was recorded before the
    // window was open.
    EXPECT_EQ(landed, QStringList{"first part second part"});
    EXPECT_TRUE(deliverer.pastes.empty());
    EXPECT_TRUE(view.said.contains("Pasted into Tolva"));
    EXPECT_EQ(takeLines().last(), "end pasted");
    EXPECT_EQ(dictation->phase(), Phase::idle);
}

} // namespace

namespace {

TEST_F(DictationTest, TheMicrophoneIsAskedForOnce)
{
    audio.micAccess = MicAccess::notDetermined;
    dictation->press(Source::key);
    settle();
    // Nothing is opened until the person has answered, and the take waits in starting however long
    // that is.
    EXPECT_EQ(dictation->phase(), Phase::starting);
    EXPECT_TRUE(audio.opened.isEmpty());
    advance(9); // the person reads the dialog: the watch counts from the answer
    audio.pendingAccess(true);
    settle();
    EXPECT_EQ(dictation->phase(), Phase::recording);
    // 12.9 s after the press but 3.9 s after the answer. The watch for a silent microphone runs
    // for about 4 s, so counting from the press would have ended the take here.
    advance(3.9);
    EXPECT_EQ(dictation->phase(), Phase::recording);
    audio.talk(1.0);
    dictation->press(Source::key);
    settle();
    EXPECT_EQ(deliverer.pastes.size(), 1u);

    deliverer.answer(0, PasteOutcome::sent);
    settle();
    dictation->press(Source::key);
    // Answered before any settle(), as the question is put within the press itself. A refusal at
    // this point ends a take that has already begun, so unlike known refused access it leaves
    // records.
    audio.pendingAccess(false);
    settle();
    EXPECT_EQ(errors, QStringList{"Microphone access needed for dictation"});
    EXPECT_EQ(takeLines().last(), "end failed");
}

TEST_F(DictationTest, AResumedStretchWithoutSoundGoesBackToItsPause)
{
    field.target.reset();
    tapTake();
    ASSERT_EQ(dictation->phase(), Phase::paused);
    view.callbacks.onResume();
    settle();
    advance(4.1);
    // The same silence ends a fresh take as failed. Here an earlier stretch exists, so the take
    // falls back to it and "pause again" is logged.
    EXPECT_EQ(dictation->phase(), Phase::paused);
    EXPECT_EQ(errors, QStringList{"No sound from the microphone"});
    EXPECT_TRUE(takeLines().contains("pause again"));
    EXPECT_TRUE(Files::exists(Paths::join(lastDir, "audio-1.m4a")));
    // Escape keeps the paused take, and it is finished in the library.
    dictation->escape();
    settle();
    EXPECT_EQ(notices, QStringList{"Saved"});
    EXPECT_EQ(takeLines().last(), "end kept");
    EXPECT_EQ(meta(lastDir).value("sessionReady"), true);
    // A single stretch also ends up under the final name, whichever way the take was ended.
    EXPECT_TRUE(Files::exists(Paths::join(lastDir, "audio.m4a")));
}

} // namespace

namespace {

TEST_F(SpokenRouteTest, ASendOfTheLastCaptureThatFindsNoneIsKeptAsARequest)
{
    field.target.reset();
    words.text = QStringLiteral("send the last one to Ada");
    tapTake();
    EXPECT_EQ(errors, QStringList{"No capture to send"});
    EXPECT_EQ(takeLines().last(), "end kept");
    EXPECT_EQ(dictation->phase(), Phase::idle);
    // Finished with its spoken route known, so that a later request never sends this one.
    EXPECT_EQ(meta(lastDir).value("voiceCommand"), "sendLast");
    // The library holds just this finished take, and still it does not count as a last capture: it
    // was a request, not something to send.
    EXPECT_EQ(AgentOffers::lastCapture(library, QStringLiteral("elsewhere.tolva")), std::nullopt);
}

TEST_F(SpokenRouteTest, TheLastCaptureIsSentOnRequest)
{
    words.text = QStringLiteral("the first one");
    tapTake();
    deliverer.answer(0, PasteOutcome::sent);
    settle();
    // Copied because the next tapTake() overwrites lastDir with the folder of the request.
    const Path first = lastDir;
    words.text = QStringLiteral("send the last one to Ada");
    tapTake();
    EXPECT_EQ(notices, QStringList{"Sent to Ada"});
    EXPECT_EQ(meta(first).value("target"), "a1");
    // The request has done its work, so its own take is thrown away; the stamp goes on the earlier
    // capture.
    EXPECT_EQ(takeLines().last(), "end discarded");
    EXPECT_FALSE(Files::exists(lastDir));
}

} // namespace

namespace {

/// The same road on real threads: the main loop, the audio and file queues, the background pool.
class DictationThreadsTest : public ::testing::Test {
protected:
    // Set up like the other fixture except for the queues, which bind() supplies as real ones.
    // Work crosses threads, so tests wait for a state where the others would settle.
    void SetUp() override
    {
        Settings::setSaveDirPath(home.dir.file("Library"));
        Dictation::Ports ports;
        queues.bind(ports);
        Services{audio, words, field, deliverer, cleaner, joiner, trash}.bind(ports);
        ports.view = &view;
        dictation = std::make_unique<Dictation>(ports);
    }
    void TearDown() override { dictation.reset(); }

    TestHome home;
    // Needed to construct the fake audio; no test here moves it.
    ManualClock unused;
    FakeAudio audio{unused};
    FakeWords words;
    FakeField field;
    FakeDeliverer deliverer;
    FakeCleaner cleaner;
    FakeJoiner joiner;
    FakeTrash trash{home.dir.file("Trash")};
    FakeView view;
    // Declared after the fakes and before the Dictation. Members are destroyed in reverse, so the
    // queues go while the fakes their tasks may use still exist.
    RealQueues queues;
    std::unique_ptr<Dictation> dictation;
    QStringList& notices = view.notices;
};

TEST_F(DictationThreadsTest, ATakePastesAcrossTheQueues)
{
    dictation->press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation->phase() == Phase::recording; }));
    audio.talkNow(15);
    dictation->press(CaptureFlow::Source::key);
    // Waits for the paste itself rather than for a phase, since it is the entry that the next
    // lines read and answer.
    ASSERT_TRUE(waitUntil([&] { return deliverer.pastes.size() == 1; }));
    EXPECT_EQ(deliverer.pastes[0].text, "hello there");
    deliverer.answer(0, PasteOutcome::sent);
    EXPECT_TRUE(waitUntil([&] { return dictation->phase() == Phase::idle; }));
}

TEST_F(DictationThreadsTest, AtQuitTheStretchIsClosedOnTheAudioQueueWithinItsBound)
{
    dictation->press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation->phase() == Phase::recording; }));
    const Path dir = dictation->takeDir().value_or(Path());
    audio.talkNow(15);
    // A writer slow to close its file: the quit waits for it only as long as its bound.
    std::atomic<bool> release = false;
    std::atomic<bool> onAudioQueue = false;
    audio.current->whileFinishing = [&] {
        // Notes which queue the closing runs on: a quit must not close the file on the main
        // thread, where it could not be left behind when the time is up.
        onAudioQueue = queues.audio.isCurrent();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::atomic<bool> releasedLate = false;
    std::thread watchdog([&] {
        // About 20 s at the least. If the quit hangs on the writer, the watchdog frees it, and the
        // test fails instead of blocking the whole run.
        for (int i = 0; i < 20000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // exchange gives back the old value: false means nobody had released the writer yet, so
        // the quit was still waiting. If the test got there first it gives true, and releasedLate
        // stays false.
        releasedLate = !release.exchange(true);
    });
    (void)dictation->finishForQuit(0.2, 1);
    release = true;
    // Joined before releasedLate is read, and before the flags that the thread refers to go out of
    // scope.
    watchdog.join();
    EXPECT_FALSE(releasedLate) << "the quit waited for the writer beyond its bound";
    EXPECT_TRUE(onAudioQueue);
    // Once the writer is done the file is closed and stamped, and the take has ended.
    EXPECT_TRUE(waitUntil([&] { return Json::readObject(CaptureMeta::path(dir))->contains("endedAt"); }));
    // Closing at quit stamps the end and no more. The capture is not marked ready, as its words
    // were not worked out.
    EXPECT_FALSE(Json::readObject(CaptureMeta::path(dir))->contains("sessionReady"));
    EXPECT_TRUE(Files::exists(Paths::join(dir, "audio.m4a")));
}

TEST_F(DictationThreadsTest, QuitInMidTakeClosesTheFileOnTheAudioQueueAndEndsTheTake)
{
    dictation->press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation->phase() == Phase::recording; }));
    const Path dir = dictation->takeDir().value_or(Path());
    audio.talkNow(10);
    // True because the stretch was closed within the 2 s. The checks below read the disk at once,
    // without waiting: what the quit promises is done when it returns.
    EXPECT_TRUE(dictation->finishForQuit(2));
    const auto stamps = Json::readObject(CaptureMeta::path(dir));
    ASSERT_TRUE(stamps);
    EXPECT_TRUE(stamps->contains("endedAt"));
    EXPECT_FALSE(stamps->contains("sessionReady"));
    EXPECT_TRUE(Files::exists(Paths::join(dir, "audio.m4a")));
    EXPECT_TRUE(logText().contains("stretch 1 closed at quit (whole)"));
}

TEST_F(DictationThreadsTest, AnAudioQueueThatDoesNotLetGoHoldsTheQuitOnlyForItsWait)
{
    dictation->press(CaptureFlow::Source::key);
    ASSERT_TRUE(waitUntil([&] { return dictation->phase() == Phase::recording; }));
    audio.talkNow(10);
    // The sound server is slow to answer: the audio queue is busy when the app quits. The flag is the task's own,
    // since the task may still look at it after this test has returned.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // Blocks the queue itself, so closing the stretch cannot even begin. In the slow writer's test
    // it had begun and was waited for.
    queues.audio.async([release] {
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    (void)dictation->finishForQuit(0.3, 0.3);
    EXPECT_TRUE(logText().contains("not closed in time at quit"));
    // The take gets its end record although its file is still open, so the log shows an aborted
    // take rather than one that just stops.
    EXPECT_TRUE(logText().contains("end aborted"));
    *release = true;
}

TEST_F(DictationThreadsTest, AStopBeforeTheSessionRunsLandsOnceItDoes)
{
    dictation->press(CaptureFlow::Source::key);
    dictation->press(CaptureFlow::Source::key); // still starting: the stop waits for the session
    // The notice is the sign that the stop has landed. The phase would not do, as it could be read
    // as idle before the presses have had their effect.
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{"Nothing captured"});
    EXPECT_EQ(dictation->phase(), Phase::idle);
}

} // namespace
