/*
 * Drives a TranscriptionQueue with faked work and no threads of its own: the three executors it is
 * given put their tasks in one deque, and those run only when a test calls drain. The fakes note
 * what they were asked to do and answer from the fixture's fields. A test therefore writes capture
 * folders with a meta.json, sets those fields, lets the queue run, and reads back the stamps, the
 * log and the busy signals. The last test checks PickHold on the same fixture without a queue.
 */
#include "speech/TranscriptionQueue.h"
#include "speech/PickHold.h"
#include "speech/Transcribers.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "records/CaptureMeta.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>

using namespace tolva;
using namespace tolva::test;

namespace {

class TranscriptionQueueTest : public ::testing::Test {
protected:
    // Each test logs into its own temporary folder, so logLines does not see another test's lines.
    void SetUp() override { Log::setPath(dir.file("Tolva.log")); }

    // The function only stores the task, which lets a test act between handing work over and
    // running it. It holds the fixture by pointer, so it must not outlive the test.
    Executor executor()
    {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    // Runs tasks in the order they came until none is left, including those added by a running
    // task. Each is moved out and popped before it runs, since it may push to the same deque.
    void drain()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    // The lambdas read the fixture's fields when they are called, so a change made after the queue
    // exists still counts.
    TranscriptionQueue makeQueue()
    {
        TranscriptionQueue::Work work;
        work.finalizeDictation = [this](const Path& d) { finalized.append(Paths::lastComponent(d)); };
        work.hasEngine = [this] { return engine; };
        work.transcribeVideo = [this](const Path& video) -> Result<Transcript> {
            // Noted before the error is looked at, so failed attempts are recorded too. The video
            // lies inside the capture folder, hence the parent's name.
            transcribed.append(Paths::lastComponent(Paths::parent(video)));
            if (videoError)
                return failure(*videoError);
            Transcript t;
            t.locale = QStringLiteral("en_US");
            t.text = QStringLiteral("narration");
            t.words = {{0, 1, QStringLiteral("narration")}};
            return t;
        };
        work.finishSession = [this](const Path&) { return sessionFinishes; };
        work.writePage = [this](const Path&) { return pageWritten; };
        work.activity = [this](bool busy) { activity.push_back(busy); };
        return TranscriptionQueue(work, executor(), executor(), executor());
    }
    // Writes only meta.json: no video or session file is needed, since the work on them is faked.
    Path capture(const QString& name, const QJsonObject& meta)
    {
        const Path folder = dir.makeFolder("Library/" + name);
        dir.write("Library/" + name + "/meta.json", *Json::write(meta, Json::Form::pretty));
        return folder;
    }
    QJsonObject meta(const QString& name) { return *Json::readObject(CaptureMeta::path(dir.file("Library/" + name))); }
    // Cuts the first 20 characters off each line so that tests compare the messages alone. Lines
    // of 20 characters or fewer, such as the empty piece after the last newline, are dropped, and
    // a missing log gives an empty list.
    QStringList logLines()
    {
        Log::flush();
        QStringList lines;
        for (const QString& line : QString::fromUtf8(Files::read(dir.file("Tolva.log")).value_or("")).split('\n')) {
            if (line.size() > 20)
                lines.append(line.mid(20));
        }
        return lines;
    }

    // Stands before library, which is initialized from it; members are built in the order of their
    // declaration.
    TempDir dir;
    Path library = dir.file("Library");
    std::deque<std::function<void()>> tasks;
    QStringList finalized, transcribed;
    std::vector<bool> activity;
    // When set, the faked transcription fails with this error; when empty, it gives a one-word
    // transcript.
    std::optional<Error> videoError;
    bool engine = true;
    bool sessionFinishes = true;
    bool pageWritten = true;
    const QDateTime launch = QDateTime(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC);
};

// Only 100001 and 100002 are expected. The later one is created first, so the expected order
// cannot come from the order of creation.
TEST_F(TranscriptionQueueTest, RecoveryHandsOverWhatWasCutShortOldestFirst)
{
    const QJsonObject cut{{"kind", "dictation"},
                          {"session", "session.json"},
                          {"transcript", "pending"},
                          {"paused", true},
                          {"startedAt", "2026-01-01T10:00:00Z"}};
    capture("2026-01-01_100002.tolva", cut);
    capture("2026-01-01_100001.tolva", QJsonObject{{"kind", "dictation"}, {"session", "session.json"}});
    // Already marked ready, so nothing is left to recover.
    capture("2026-01-01_100003.tolva", QJsonObject{{"session", "session.json"}, {"sessionReady", true}});
    // Names no session, so there is nothing to take up again.
    capture("2026-01-01_100004.tolva", QJsonObject{{"kind", "dictation"}});
    // Begun by this very run: the controller still has it.
    capture("2026-01-02_120005.tolva",
            QJsonObject{{"kind", "dictation"}, {"session", "session.json"}, {"startedAt", "2026-01-02T12:00:05Z"}});
    dir.makeFolder("Library/notes");
    // A capture folder that is a link is none of the library's.
    dir.write("elsewhere.tolva/meta.json", R"({"kind":"dictation","session":"session.json"})");
    ASSERT_EQ(
        ::symlink(qPrintable(dir.file("elsewhere.tolva")), qPrintable(dir.file("Library/2026-01-01_100000.tolva"))), 0);

    auto queue = makeQueue();
    queue.recoverUnfinished(library, launch);
    drain();
    EXPECT_EQ(finalized, (QStringList{"2026-01-01_100001.tolva", "2026-01-01_100002.tolva"}));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("recovery: 2026-01-01_100002.tolva was cut short (transcript: pending, paused) "
                               "\u2014 re-enqueued"));
    EXPECT_TRUE(lines.contains("recovery: 2026-01-01_100001.tolva was cut short (transcript: ?) \u2014 re-enqueued"));
    // One true and one false: the queue stays busy across both captures instead of turning idle
    // between them.
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
}

TEST_F(TranscriptionQueueTest, AQuitDuringTheScanEndsItAndBeginsNothingMore)
{
    for (int i = 0; i < 3; ++i)
        capture(QStringLiteral("2026-01-01_10000%1.tolva").arg(i),
                QJsonObject{{"kind", "dictation"}, {"session", "session.json"}});
    auto queue = makeQueue();
    // Stopped while the scan was under way: what it found is left for the next launch.
    queue.recoverUnfinished(library, launch);
    // Only drain runs tasks, so nothing handed over by the call above has run yet when the queue
    // is stopped. The second recoverUnfinished then checks that a stopped queue takes up no new
    // recovery either.
    queue.stop();
    drain();
    queue.recoverUnfinished(library, launch);
    drain();
    EXPECT_TRUE(finalized.isEmpty());
    EXPECT_TRUE(activity.empty());
}

// One call gets a folder that does not exist, the other one that is there but empty. Neither may
// report activity or write a log line.
TEST_F(TranscriptionQueueTest, AnEmptyOrMissingLibraryDoesNothing)
{
    auto queue = makeQueue();
    queue.recoverUnfinished(dir.file("nowhere"), launch);
    dir.makeFolder("Library");
    queue.recoverUnfinished(library, launch);
    drain();
    EXPECT_TRUE(activity.empty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(TranscriptionQueueTest, AVideoCaptureIsTranscribedAndFinished)
{
    // Without a kind of dictation this counts as a video capture, so the transcription fake is
    // asked and finalizeDictation is not.
    capture("v.tolva", QJsonObject{{"session", "session.json"}, {"target", "a1"}});
    auto queue = makeQueue();
    queue.enqueue(dir.file("Library/v.tolva"));
    queue.enqueue(dir.file("Library/v.tolva"));
    drain();
    // The second pass finds the transcript done and does not transcribe again.
    EXPECT_EQ(transcribed, QStringList{"v.tolva"});
    const QJsonObject stamps = meta("v.tolva");
    EXPECT_EQ(stamps.value("transcript"), "done");
    EXPECT_EQ(stamps.value("sessionReady"), true);
    EXPECT_EQ(stamps.value("page"), "index.html");
    EXPECT_FALSE(stamps.contains("sessionError"));
    EXPECT_EQ(activity, (std::vector<bool>{true, false}));
}

// Each row ends without a transcript, for a different reason, and sessionReady must still become
// true. The row "fails" joins three failures: transcription, session and page all go wrong, so it
// expects the transcript stamp "failed", a sessionError and no page.
TEST_F(TranscriptionQueueTest, FailuresStillFinishTheFolder)
{
    struct Row {
        const char* name;
        QJsonObject meta;
        std::optional<Error> error;
        bool engine, session, page;
        QString transcript;
    };
    // A video without sound is stamped "skipped" rather than "failed", although it too arrives as
    // an error from transcribeVideo.
    const Row rows[] = {
        {"off", {{"transcript", "off"}, {"target", "a1"}, {"held", true}}, std::nullopt, true, true, true, "off"},
        {"fails", {{"target", "a1"}, {"awaitingPick", true}}, Error::plain("broke"), true, false, false, "failed"},
        {"silent", {{"target", ""}}, TranscriberError::noAudio(), true, true, true, "skipped"},
        {"no engine", {{"target", "a1"}}, std::nullopt, false, true, true, "unsupported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        videoError = row.error;
        engine = row.engine;
        sessionFinishes = row.session;
        pageWritten = row.page;
        const QString name = QString::fromLatin1(row.name) + ".tolva";
        capture(name, row.meta);
        auto queue = makeQueue();
        queue.enqueue(dir.file("Library/" + name));
        drain();
        const QJsonObject stamps = meta(name);
        EXPECT_EQ(stamps.value("transcript"), row.transcript);
        EXPECT_EQ(stamps.value("sessionReady"), true);
        EXPECT_EQ(stamps.contains("sessionError"), !row.session);
        EXPECT_EQ(stamps.contains("page"), row.page);
    }
    // The log line puts "Tolva 0: " ahead of the message, while the stamp holds the message alone.
    EXPECT_TRUE(logLines().contains("transcription failed for fails.tolva: Tolva 0: broke"));
    EXPECT_EQ(meta("fails.tolva").value("transcriptError"), "broke");
}

// Only a literal true counts as a hold: a.tolva turns false, b.tolva is false already, and the
// string "yes" in c.tolva stays as it is. The single log line shows that only a.tolva was lifted.
TEST_F(TranscriptionQueueTest, AbandonedPicksAreLifted)
{
    capture("a.tolva", QJsonObject{{"awaitingPick", true}, {"target", "a1"}});
    capture("b.tolva", QJsonObject{{"awaitingPick", false}});
    capture("c.tolva", QJsonObject{{"awaitingPick", "yes"}});
    PickHold::liftAbandoned(library);
    EXPECT_EQ(meta("a.tolva").value("awaitingPick"), false);
    EXPECT_EQ(meta("c.tolva").value("awaitingPick"), "yes");
    EXPECT_EQ(logLines(), QStringList{"pick: a.tolva \u2192 hold lifted, nobody left to pick"});
}

} // namespace
