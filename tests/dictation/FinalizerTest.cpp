/*
 * Finalizes take folders in a temporary directory and compares the returned FinalizeResult with
 * what is left on disk: the stamps in the meta record, the transcript, the delivered and the
 * shaped words. The fixture opens the take and `make` wires the fakes into a Finalizer; a test
 * then adds audio and stamps, calls `finalize`, and reads the record back from disk. The later
 * tests go below the finalizer: WordChooser::heard runs on a thread of its own while the test
 * resolves the live words by hand, and the last one drives TakeMeta and AgentOffers over
 * hand-written records. Finalizers and threads hold plain pointers or references to the fakes, so
 * the fakes have to outlive them.
 */
#include "dictation/Finalizer.h"

#include "Fakes.h"
#include "agents/CaptureSeal.h"
#include "base/Json.h"
#include "base/Log.h"
#include "dictation/AgentOffers.h"
#include "dictation/StretchRecorder.h"
#include "dictation/TakeMeta.h"
#include "dictation/WordChooser.h"
#include "library/KeepAudio.h"
#include "records/CaptureMeta.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/BusyPool.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tolva;
using namespace tolva::test;

namespace {

// Answers every request with the same accepted text, so "Shaped." in a result proves that the
// shaped words were taken, while `asked` keeps the words that went in.
class FakeShaper final : public Shaper {
public:
    // Tests put this plan into `FinalizeInput::shape` themselves; handing the shaper to `make` is
    // a separate step.
    std::optional<ShapingPlan> plan() override { return ShapingPlan{QStringLiteral("cloud"), {true, false, false}}; }
    void prewarm(const ShapingPlan&) override {}
    // With no stream to draw on, the shaped words come through `outcome`.
    std::shared_ptr<ShapingStream> stream(const std::optional<ShapingPlan>&, std::optional<int32_t>) override
    {
        return nullptr;
    }
    // Counts the pieces between single spaces: "this is worth shaping" gives 4 and passes, "hello
    // there" gives 2 and does not. Empty pieces are kept, so a doubled space would count as one
    // more word.
    bool worthAsking(const QString& text) override { return text.split(' ').size() >= 4; }
    Task<ShapingOutcome> outcome(const ShapingPlan&, const QString& text, const QString&,
                                 const std::optional<AppTarget>&) override
    {
        // Noted by the caller before the shaping thread starts, so the list is not shared with
        // that thread.
        asked.append(text);
        // As the engines do, the answer is worked out on a thread of its own.
        return runTask<ShapingOutcome>(ownThreadExecutor(), [this] {
            if (whileShaping)
                whileShaping();
            ShapingOutcome shaped;
            shaped.text = QStringLiteral("Shaped.");
            shaped.model = QStringLiteral("m");
            shaped.ms = 12;
            shaped.accepted = true;
            return shaped;
        });
    }
    QStringList asked;
    // Runs on the shaping thread before the answer is made, so a hook that blocks holds the shaped
    // words back.
    std::function<void()> whileShaping;
};

// Fails every join without touching the parts or calling the commit callback. The error's code is
// the one thing that varies: `nothingReadable` has the take closed as failed, while another code
// leaves the finalizer to work from the separate parts.
class FailingJoiner final : public StretchJoiner {
public:
    explicit FailingJoiner(int code) : code(code) {}
    Result<std::optional<Joined>> joinStretches(const Path&, const QString&,
                                                const std::function<void(const Joined&)>&) override
    {
        return failure(Error{QStringLiteral("join"), code, QStringLiteral("export failed")});
    }
    int code;
};

// Claims the same number of marks for whatever folder it is asked about, and counts the calls that
// complete a session and write its page.
class FakeInk final : public InkMarks {
public:
    explicit FakeInk(int marks) : marks(marks) {}
    bool hasMarks(const Path&) override { return marks > 0; }
    void waitUntilIdle(const Path&) override {}
    Result<int> apply(const Path&, double, const QString&, double, const QString&) override { return marks; }
    // The comma operator counts the call first and then answers true; `writePage` does the same.
    bool finishSession(const Path&) override { return ++finished, true; }
    bool writePage(const Path&) override { return ++pages, true; }
    int marks;
    int finished = 0;
    int pages = 0;
};

// GoogleTest builds a new fixture for each test, so every test starts with its own folder, an
// empty `heard` list and a count of zero.
class FinalizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        capture = dir.makeFolder("take.tolva");
        // Opened through the recorder and not with CaptureMeta::create, which matters: the first
        // test shows a folder made the second way finishing without a seal. A failed assertion
        // here also keeps the test body from running.
        ASSERT_TRUE(StretchRecorder::writeOpeningMeta(capture));
    }

    // The bytes are never decoded by the fakes; what counts is whether there are any, since an
    // empty file is taken as a failed recording.
    void audio(const QString& name = "audio.m4a", QByteArray bytes = "aac") { dir.write("take.tolva/" + name, bytes); }
    void stamp(const QJsonObject& extra) { CaptureMeta::stamp(capture, std::nullopt, extra); }
    // Read from disk at each call, so a check made after `finalize` sees the stamps as they were
    // really written. The record must exist and be readable.
    QJsonObject meta() const { return *Json::readObject(CaptureMeta::path(capture)); }
    // A null engine here means the fixture's own `words`, and no ink is passed. Tests that need no
    // engine at all, or marks, therefore build the Finalizer directly.
    Finalizer make(StretchJoiner* joiner = nullptr, Shaper* shaper = nullptr, FileWords* engine = nullptr)
    {
        return Finalizer(
            {engine ? engine : &words, &cleaner, shaper, nullptr, joiner, {}, [this] { ++recordingsCounted; }});
    }

    // Declared first because `dir` refers into it. Being destroyed last, it also keeps the
    // settings redirected until the other members are gone.
    TestHome home;
    TempDir& dir = home.dir;
    Path capture;
    FakeWords words;
    FakeCleaner cleaner;
    // Raised by the callback that `make` passes; it stays 0 for an empty recording and for removed
    // audio.
    int recordingsCounted = 0;
};

TEST_F(FinalizerTest, OnlyTheWordsOfATakeRecordedHereAreMarkedAsItFinishes)
{
    audio();
    // Beside it, a folder another program made with the same records: Tolva finishes it, but vouches for nothing.
    const Path planted = dir.makeFolder("planted.tolva");
    ASSERT_TRUE(CaptureMeta::create(
        planted, CaptureMeta::opening("planted.tolva", "2025-03-07T09:15:02Z", "Tolva 0.1.0", "tolva")));
    dir.write("planted.tolva/audio.m4a", "aac");
    Finalizer finalizer = make();
    const FinalizeResult result = finalizer.finalize(capture);
    ASSERT_TRUE(result.ready);
    ASSERT_TRUE(finalizer.finalize(planted).ready);

    const auto made = CaptureSeal::made(capture);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->words, result.text);
    EXPECT_FALSE(made->words.isEmpty());
    EXPECT_EQ(made->startedAt, meta().value("startedAt").toString());
    EXPECT_FALSE(CaptureSeal::made(planted));
    // Checked beside `made` so that the seal is known to be absent, and not merely present and
    // turned down.
    EXPECT_FALSE(Files::exists(Paths::join(planted, CaptureSeal::madeFile)));
    // So it is never "the last one", and is sent only with the words its page shows.
    EXPECT_EQ(AgentOffers::lastCapture(dir.path(), dir.file("now.tolva")), capture);
    EXPECT_FALSE(AgentOffers::send(planted, "ada", nullptr));
}

TEST_F(FinalizerTest, AnAudioNameFromMetaThatLeadsOutsideIsNotFollowed)
{
    audio();
    // The file really exists, so following the name would succeed and would show in `words.heard`
    // as elsewhere.m4a.
    dir.write("elsewhere.m4a", "other");
    stamp({{"audioFile", "../elsewhere.m4a"}});
    const FinalizeResult result = make().finalize(capture);
    EXPECT_EQ(words.heard, QStringList{"audio.m4a"});
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.transcribed);
}

TEST_F(FinalizerTest, AnEmptyRecordingIsStampedFailedAndStillClosed)
{
    audio("audio.m4a", "");
    const FinalizeResult result = make().finalize(capture);
    EXPECT_TRUE(result.recordingFailed);
    EXPECT_FALSE(result.transcribed);
    // Ready means that the folder has been closed, not that it holds words, so a failed recording
    // is ready too.
    EXPECT_TRUE(result.ready);
    EXPECT_EQ(meta().value("recordingFailed"), true);
    EXPECT_EQ(meta().value("transcript"), "failed");
    EXPECT_EQ(meta().value("sessionReady"), true);
    EXPECT_EQ(recordingsCounted, 0);
}

TEST_F(FinalizerTest, RemovedAudioKeepsItsTranscriptAndIsNotCounted)
{
    // No audio is written in this test; the stamps alone explain its absence. `transcribed` stays
    // false because this run heard nothing, while the earlier "done" must survive.
    stamp({{"audio", "removed"}, {"transcript", "done"}});
    const FinalizeResult result = make().finalize(capture);
    EXPECT_TRUE(result.ready);
    EXPECT_FALSE(result.transcribed);
    EXPECT_TRUE(words.heard.isEmpty());
    EXPECT_EQ(meta().value("transcript"), "done");
    EXPECT_EQ(recordingsCounted, 0);
}

TEST_F(FinalizerTest, AFolderThatIsNotAHeldDictationIsNotClosed)
{
    audio();
    // The audio is good, so `held` alone is what keeps the folder from being closed.
    stamp({{"held", false}});
    const FinalizeResult result = make().finalize(capture);
    EXPECT_FALSE(result.ready);
    EXPECT_FALSE(meta().contains("sessionReady"));
    EXPECT_FALSE(Files::exists(Paths::join(capture, "session.json")));
}

TEST_F(FinalizerTest, AFailedJoinTakesTheWordsOfThePartsAndKeepsThem)
{
    // The export fails with both parts readable: the second part's words were heard while paused, the first
    // is heard now, and the words follow each other on the take's timeline.
    audio("audio-1.m4a");
    audio("audio-2.m4a");
    words.length = 1.5;
    StretchWords stretchWords;
    words.text = QStringLiteral("second part");
    // The fake serves as a builder of transcripts here: the folder's name is not in `byName`, so
    // it answers with `text`. The call also enters `heard`, which is cleared next so that only the
    // finalizer's own reading is counted.
    stretchWords["audio-2.m4a"] = *words.transcribe(capture, "en_US", {});
    words.heard.clear();
    words.text = QStringLiteral("first part");
    FinalizeInput input;
    input.stretchWords = stretchWords;
    FailingJoiner exportFails(7);
    FinalizeResult result = make(&exportFails).finalize(capture, input);
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.transcribed);
    EXPECT_FALSE(result.recordingFailed);
    EXPECT_EQ(result.text, "first part second part");
    EXPECT_EQ(words.heard, QStringList{"audio-1.m4a"});
    const Transcript written = *Transcript::read(capture);
    ASSERT_EQ(written.words.size(), 4u);
    // In each part the fake puts its two words at 0 and 0.4. Word 0 is "first" and word 2 is
    // "second", both at 0 in their own part, so the distance is the measured length of the first
    // part, 1.5. It is neither the 0.8 where the first part's words end nor the 1 its transcript
    // gives as duration.
    EXPECT_DOUBLE_EQ(written.words[2].start - written.words[0].start, 1.5);
    EXPECT_EQ(meta().value("sessionReady"), true);
    EXPECT_FALSE(meta().contains("recordingFailed"));
    EXPECT_TRUE(Files::exists(Paths::join(capture, "audio-1.m4a")));
    EXPECT_TRUE(Files::exists(Paths::join(capture, "audio-2.m4a")));

    // Nothing readable is left to join: the take is closed as failed.
    FailingJoiner unreadable(StretchJoiner::nothingReadable);
    // The same folder is finalized again with both parts still on disk, so the joiner's error
    // decides the outcome, not the presence of files.
    result = make(&unreadable).finalize(capture);
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.recordingFailed);
}

TEST_F(FinalizerTest, StretchWordsAreJoinedOnTheWholeTimeline)
{
    audio("audio-1.m4a");
    audio("audio-2.m4a");
    stamp({{"paused", true}});
    FakeJoiner joiner;
    StretchWords stretchWords;
    for (const char* part : {"audio-1.m4a", "audio-2.m4a"})
        stretchWords[part] = *words.transcribe(capture, "en_US", {});
    words.heard.clear();
    FinalizeInput input;
    input.stretchWords = stretchWords;
    const FinalizeResult result = make(&joiner).finalize(capture, input);
    EXPECT_TRUE(words.heard.isEmpty()); // the stretches were heard while paused
    EXPECT_EQ(result.text, "hello there hello there");
    const Transcript written = *Transcript::read(capture);
    ASSERT_EQ(written.words.size(), 4u);
    // FakeJoiner counts each part as one second, so the second part starts at 1.0 although the
    // first part's words end at 0.8.
    EXPECT_DOUBLE_EQ(written.words[2].start, 1.0);
    EXPECT_EQ(meta().value("paused"), false);
    // Two parts have one pause between them.
    EXPECT_EQ(meta().value("pauses").toArray().size(), 1);
}

// The closing stamps are the first stage: what the later stages read of the take, its length among it, is there.
TEST_F(FinalizerTest, ATakeJustClosedIsStampedBeforeItsWordsAreMade)
{
    audio();
    FinalizeInput input;
    input.closing = ClosedStretch{2.5, 1234.5};
    const FinalizeResult result = make().finalize(capture, input);
    ASSERT_TRUE(result.ready);
    EXPECT_TRUE(meta().contains("endedAt"));
    EXPECT_EQ(meta().value("duration").toDouble(), 2.5);
    EXPECT_EQ(meta().value("audioZeroHost").toDouble(), 1234.5);
    const auto made = CaptureSeal::made(capture);
    ASSERT_TRUE(made);
    // The fake transcript gives its duration as 1, so 2.5 in the seal shows that the length came
    // from the closing stretch.
    EXPECT_EQ(made->duration, 2.5);
}

TEST_F(FinalizerTest, CleanUpAndShaping)
{
    audio();
    // Five words with the filler and four without, so `worthAsking` accepts the text either way.
    words.text = QStringLiteral("um this is worth shaping");
    FakeShaper shaper;
    FinalizeInput input;
    input.shape = shaper.plan();
    // With clean-up off FakeCleaner returns the text untouched, so the cleaned words the shaper is
    // asked about need a pass of their own.
    input.settings.cleanup = false;
    const FinalizeResult result = make(nullptr, &shaper).finalize(capture, input);
    // Delivered as heard, with the fillers; shaped from the cleaned words.
    EXPECT_EQ(*Files::read(Paths::join(capture, "delivered.json")), "um this is worth shaping");
    EXPECT_EQ(shaper.asked, QStringList{"this is worth shaping"});
    EXPECT_TRUE(result.shaped);
    // The result carries the shaped words, while delivered.json keeps those that were heard.
    EXPECT_EQ(result.text, "Shaped.");
    EXPECT_EQ(*Files::read(Paths::join(capture, "shape.json")), "Shaped.");
    EXPECT_EQ(recordingsCounted, 1);
}

TEST_F(FinalizerTest, TheAudioIsStampedRemovedWhileTheWordsAreStillBeingShaped)
{
    audio();
    // The discard action is set for the whole program, not for one finalizer. The guard below puts
    // a refusing one back however the test ends, so that later tests cannot delete audio through
    // this one.
    KeepAudio::setDiscard([](const Path& file) { return Files::remove(file); });
    const auto noTrash = qScopeGuard([] {
        KeepAudio::setDiscard(
            [](const Path&) -> Result<void> { return failure(Error::plain("no Trash in the tests")); });
    });
    words.text = QStringLiteral("this is worth shaping");
    FakeShaper shaper;
    // Shaping goes on until the removal is on record, or gives up after a while.
    QJsonValue seen;
    // The hook holds the shaping thread until the stamp appears. If the audio were removed only
    // after shaping, the wait would run out after 5 seconds and `seen` would hold something else.
    shaper.whileShaping = [&] {
        (void)waitUntil(
            [&] {
                // A record that cannot be read at this moment counts as one without the key, and
                // the wait simply tries again.
                seen = Json::readObject(CaptureMeta::path(capture)).value_or(QJsonObject()).value("audio");
                return seen == "removed";
            },
            std::chrono::seconds(5));
    };
    FinalizeInput input;
    input.shape = shaper.plan();
    input.settings.keepAudio = KeepAudio::Setting::never;
    const FinalizeResult result = make(nullptr, &shaper).finalize(capture, input);
    EXPECT_EQ(seen, "removed");
    EXPECT_FALSE(Files::exists(Paths::join(capture, "audio.m4a")));
    EXPECT_TRUE(result.shaped);
    EXPECT_EQ(meta().value("audio"), "removed");
}

// On one processor the shared pool has one worker, and other work of the program may hold it.
TEST_F(FinalizerTest, ShapesWithNoWorkerOfTheSharedPoolFree)
{
    audio();
    words.text = QStringLiteral("this is worth shaping");
    FakeShaper shaper;
    FinalizeInput input;
    input.shape = shaper.plan();
    std::optional<FinalizeResult> result;
    std::atomic_bool done = false;
    {
        BusyPool busy;
        std::thread finalizing([&] {
            result = make(nullptr, &shaper).finalize(capture, input);
            // Set after `result`, so whoever sees it true knows that the result has been stored.
            done = true;
        });
        // An expectation and not an assertion: leaving early would destroy a thread that can still
        // be joined, which ends the whole program.
        EXPECT_TRUE(waitUntil([&] { return done.load(); }, std::chrono::seconds(10)))
            << "finalizing waits for a worker of the pool";
        // The pool is released before the join, so that a finalizer stuck waiting for a worker can
        // still end and the test fails instead of hanging.
        busy.release();
        finalizing.join();
    }
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ready);
    EXPECT_TRUE(result->shaped);
    EXPECT_EQ(result->text, "Shaped.");
}

TEST_F(FinalizerTest, MarksMakeTheCaptureMoreThanItsAudio)
{
    // Both rounds use the same folder, so the second, with marks, has to replace the closing
    // stamps of the first.
    for (const int count : {0, 2}) {
        SCOPED_TRACE(count);
        audio();
        FakeInk ink(count);
        const FinalizeResult result = Finalizer({&words, &cleaner, nullptr, &ink, nullptr, {}}).finalize(capture);
        EXPECT_TRUE(result.ready);
        const QJsonObject closed = meta();
        EXPECT_EQ(closed.value("sessionReady"), true);
        // `toBool` and `toInt` read a missing key as false and 0, so without marks this passes
        // whether the keys are absent or written.
        EXPECT_EQ(closed.value("ink").toBool(), count > 0);
        EXPECT_EQ(closed.value("annotations").toInt(), count);
        EXPECT_EQ(closed.value("capture"), count > 0 ? "audio+stills" : "audio");
        EXPECT_EQ(closed.value("howToRead"),
                  count > 0 ? CaptureMeta::marksHowToRead() : CaptureMeta::audioOnlyHowToRead());
        // The marks are completed and their page written once, only when there are any.
        EXPECT_EQ(ink.finished, count > 0 ? 1 : 0);
        EXPECT_EQ(ink.pages, count > 0 ? 1 : 0);
    }
}

TEST_F(FinalizerTest, WithoutAnEngineTheTakeIsUnsupported)
{
    audio();
    const FinalizeResult result = Finalizer({nullptr, &cleaner, nullptr, nullptr, nullptr, {}}).finalize(capture);
    EXPECT_EQ(meta().value("transcript"), "unsupported");
    EXPECT_FALSE(result.transcribed);
    // Having no engine is not a reason to leave the take open.
    EXPECT_TRUE(result.ready);
}

TEST_F(FinalizerTest, ATranscriptionThatFailsIsStamped)
{
    audio();
    words.fail = true;
    const FinalizeResult result = make().finalize(capture);
    EXPECT_FALSE(result.transcribed);
    EXPECT_EQ(meta().value("transcript"), "failed");
    // The message of the engine's own error, as `FakeWords::hear` gives it, goes into the record
    // unchanged.
    EXPECT_EQ(meta().value("transcriptError"), "engine broke");
    EXPECT_EQ(meta().value("sessionReady"), true);
}

} // namespace

namespace {

TEST_F(FinalizerTest, TheLiveCheckKeepsItsCopyPrivate)
{
    audio();
    Transcript live;
    // The hidden setting, as a take reads it at its press.
    EXPECT_FALSE(TakeSettings::read().liveCheck);
    EXPECT_EQ(WordChooser::prepareCheck(Paths::join(capture, "audio.m4a"), live, TakeSettings::read().liveCheck),
              std::nullopt);
    // Takes effect at the next `TakeSettings::read`, since TestHome has made this store the
    // standard one.
    home.store.set(QStringLiteral("liveTranscriptionCheck"), true);
    const auto check =
        WordChooser::prepareCheck(Paths::join(capture, "audio.m4a"), live, TakeSettings::read().liveCheck);
    ASSERT_TRUE(check.has_value());
    EXPECT_TRUE(Paths::lastComponent(check->audio).startsWith("tolva-live-check-"));
    EXPECT_TRUE(check->audio.endsWith(".m4a"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Paths::parent(check->audio)).constData(), &info), 0);
    // The mask drops the file type bits. With 0700 on the folder other users cannot reach the copy
    // inside, whatever the mode of the file itself.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    WordChooser::runCheck(*check, &words);
    // The check clears away the whole private folder, not just the copy in it.
    EXPECT_FALSE(Files::exists(Paths::parent(check->audio)));
}

} // namespace

TEST(WordChooserTest, TheLiveWordsTakeTheFilesLengthMeasuredWhileTheyAreAwaited)
{
    FakeWords words;
    words.length = 3.25;
    std::atomic_bool measuring = false;
    words.whileMeasuring = [&] { measuring = true; };
    auto live = std::make_shared<FakeLiveSession>();
    Transcript said;
    said.text = QStringLiteral("hello there");
    // Deliberately not the 3.25 that the file measures, so the final duration tells which of the
    // two was used.
    said.duration = 3.2;
    std::optional<Result<WordChooser::Heard>> heard;
    // A patience longer than any wait here: the file is never read for its words.
    std::thread chooser([&] {
        heard =
            WordChooser::heard(QStringLiteral("/nowhere/audio.m4a"), words, std::nullopt, live, live->finish(0), 3600);
    });
    // The length is being read before the live words arrive, not once they have.
    const bool early = waitUntil([&] { return measuring.load(); });
    live->outcome.resolve(LiveResult{LiveResult::Verdict::use, {}, said, 0.1});
    chooser.join();
    EXPECT_TRUE(early);
    ASSERT_TRUE(heard && *heard);
    EXPECT_TRUE((*heard)->live);
    EXPECT_DOUBLE_EQ((*heard)->transcript.duration, 3.25);
    EXPECT_TRUE(words.heard.isEmpty());
}

TEST(WordChooserTest, LiveWordsThatWinAfterThePatienceStopTheFileBeingRead)
{
    FakeWords words;
    std::atomic_bool reading = false, stopped = false;
    // Stands for a long reading: it goes on until cancelled, but for no more than 10000 steps of 1
    // ms, so a missing cancellation fails the test without blocking it forever.
    words.whileHearing = [&](const CancelToken& cancel) {
        reading = true;
        for (int i = 0; i < 10000 && !cancel.isCancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopped = cancel.isCancelled();
    };
    auto live = std::make_shared<FakeLiveSession>();
    Transcript said;
    said.text = QStringLiteral("hello there");
    std::optional<Result<WordChooser::Heard>> heard;
    // No patience at all: the file is read from the start, and the live words come while it is.
    std::thread chooser([&] {
        heard = WordChooser::heard(QStringLiteral("/nowhere/audio.m4a"), words, std::nullopt, live, live->finish(0), 0);
    });
    ASSERT_TRUE(waitUntil([&] { return reading.load(); }));
    live->outcome.resolve(LiveResult{LiveResult::Verdict::use, {}, said, 0.9});
    chooser.join();
    ASSERT_TRUE(heard && *heard);
    EXPECT_TRUE((*heard)->live);
    // The chooser may return while the file is still being read, and that reading uses `words` and
    // `stopped`. `ended` goes up after the hook has returned, so from here `stopped` is final and
    // the locals may go.
    ASSERT_TRUE(waitUntil([&] { return words.ended == 1; })) << "the file's reading never ended";
    EXPECT_TRUE(stopped) << "the file is read to its end for nothing";
}

// Whichever side wins, the chooser gets its words while other work of the program holds the pool's one worker.
TEST(WordChooserTest, ChoosesWithNoWorkerOfTheSharedPoolFree)
{
    for (const bool liveComes : {true, false}) {
        SCOPED_TRACE(liveComes ? "the live words come" : "the live words never come");
        FakeWords words;
        words.length = 3.25;
        words.text = QStringLiteral("from the file");
        auto live = std::make_shared<FakeLiveSession>();
        std::optional<Result<WordChooser::Heard>> heard;
        std::atomic_bool done = false;
        {
            BusyPool busy;
            // Live words in time need no file words; words that never come have the file read at once.
            std::thread chooser([&] {
                // `finish` only hands out the promise's task; in the round where no live words
                // come, nothing resolves it.
                heard = WordChooser::heard(QStringLiteral("/nowhere/audio.m4a"), words, std::nullopt, live,
                                           live->finish(0), liveComes ? 3600 : 0);
                done = true;
            });
            if (liveComes) {
                Transcript said;
                said.text = QStringLiteral("live words");
                live->outcome.resolve(LiveResult{LiveResult::Verdict::use, {}, said, 0.1});
            }
            EXPECT_TRUE(waitUntil([&] { return done.load(); }, std::chrono::seconds(10)))
                << "the chooser waits for a worker of the pool";
            busy.release();
            chooser.join();
        }
        ASSERT_TRUE(heard && *heard);
        EXPECT_EQ((*heard)->live, liveComes);
        EXPECT_EQ((*heard)->transcript.text, liveComes ? "live words" : "from the file");
        if (liveComes) {
            // The live transcript was given no length, so this one was measured from the file.
            EXPECT_DOUBLE_EQ((*heard)->transcript.duration, 3.25);
        }
    }
}

TEST(TakeMeta, TheControllersStampsAreRefusedOnAnotherFileAndTheSendReleasesTheHold)
{
    struct Case {
        const char* stored;
        const char* refusal; // none: the stamp is written
    };
    // A key with the wrong value is reported like an absent one: `held` set to false is "missing
    // held", and another kind is "missing kind".
    const Case kept[] = {
        {R"({"kind": "dictation", "held": true})", nullptr},
        {R"({"kind": "dictation", "held": false})", "dictation meta.json is missing held"},
        {R"({"kind": "peer_note", "held": true})", "dictation meta.json is missing kind"},
        {R"({"held": true})", "dictation meta.json is missing kind"},
    };
    for (const Case& c : kept) {
        SCOPED_TRACE(c.stored);
        TempDir dir;
        dir.write("meta.json", c.stored);
        const Result<void> stamped = TakeMeta::write(dir.path(), {{"duration", 2.5}});
        EXPECT_EQ(stamped.has_value(), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(stamped.error().code, 14);
            EXPECT_EQ(stamped.error().message, QString::fromLatin1(c.refusal));
            EXPECT_EQ(dir.read("meta.json"), QByteArray(c.stored)) << "a refused stamp writes nothing";
        }
    }

    // The send stamp of a capture no longer held (a pick made elsewhere) still goes through, removes the
    // claim and wakes the agent once the capture is ready.
    TempDir dir;
    // `held` is false here, which TakeMeta::write has just been shown to refuse, so the send has
    // to stamp by a different rule.
    dir.write("meta.json", R"({"kind": "dictation", "held": false, "awaitingPick": true, "sessionReady": true})");
    dir.write("claim.json", "{}");
    // Sealed beforehand, because a send needs words to hand over; the planted folder of the first
    // test had none and was refused.
    ASSERT_TRUE(CaptureSeal::keepMade(dir.path(), HandedWords{"Fix it."}));
    FakeAgents agents;
    ASSERT_TRUE(AgentOffers::send(dir.path(), "a1", &agents));
    EXPECT_EQ(CaptureSeal::handedTo(dir.path(), "a1"), HandedWords{"Fix it."});
    const QJsonObject meta = *Json::readObject(CaptureMeta::path(dir.path()));
    EXPECT_EQ(meta.value("target"), "a1");
    EXPECT_EQ(meta.value("awaitingPick"), false);
    EXPECT_FALSE(Files::exists(dir.file("claim.json")));
    EXPECT_EQ(agents.sent, QStringList{"a1"});
    // FakeAgents writes each wake as the target, a space and the folder.
    EXPECT_EQ(agents.woken, QStringList{"a1 " + dir.path()});
    // Another program's folder is not sent.
    dir.write("meta.json", R"({"kind": "peer_note"})");
    // The folder that was sent a moment ago is refused once its record names another kind, so an
    // earlier send vouches for nothing.
    EXPECT_FALSE(AgentOffers::send(dir.path(), "a1", &agents));
}
