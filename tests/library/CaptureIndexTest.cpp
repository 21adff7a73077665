#include "library/CaptureIndex.h"

#include "base/Files.h"
#include "base/Json.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

using namespace tolva;
using Capture = CaptureIndex::Capture;

namespace {

// Builds the metadata of an ended, transcribed dictation. A key in `extra` replaces the one of the
// same name, so {"transcript", "failed"} turns it into a failed one. The start time is the same
// for every capture made this way unless a test overrides it.
QJsonObject finished(QJsonObject extra = {})
{
    QJsonObject meta{{"kind", "dictation"},
                     {"transcript", "done"},
                     {"startedAt", "2025-03-07T09:15:02Z"},
                     {"endedAt", "2025-03-07T09:15:05Z"},
                     {"duration", 3.5}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        meta.insert(it.key(), it.value());
    return meta;
}

/// Sets a file's modification time `seconds` after its current one.
void touchLater(const Path& path, int seconds)
{
    // Qt can set a file's time only while the file is open.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(seconds),
                                 QFileDevice::FileModificationTime));
}

// An index made in a test body is destroyed before the fixture's members, so the callbacks that
// capture `this` do not outlive the mutex, the counters and the published lists they use.
class CaptureIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to come first, so that the library path is written to this test's store
        // and not to the standard one.
        SettingsStore::overrideStandard(&store);
        Settings::setSaveDirPath(library());
        ASSERT_TRUE(Files::makeFolder(library()));
    }
    // The store is a member and dies after this call, so the pointer to it is withdrawn while it
    // is still valid.
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }

    Path library() const { return dir.file(QStringLiteral("Library")); }
    Path cacheFile() const { return dir.file(QStringLiteral("cache/captures.json")); }

    /// Writes a capture folder; it appears in `into` whole, as the recorder's folders do.
    Path capture(const QString& name, const QJsonObject& meta, const std::optional<QString>& delivered = {},
                 const Path& into = {})
    {
        // The folder is filled outside the library and moved in last, so a running index cannot
        // come upon it without its meta.json.
        const Path staging = dir.makeFolder(QStringLiteral("staging/") + name);
        EXPECT_TRUE(Files::writeAtomically(Paths::join(staging, QStringLiteral("meta.json")),
                                           *Json::write(meta, Json::Form::pretty)));
        if (delivered)
            writeDelivered(staging, *delivered);
        const Path folder = Paths::join(into.isEmpty() ? library() : into, name);
        EXPECT_TRUE(Files::move(staging, folder, Files::Replace::no));
        return folder;
    }
    Path capture(const QString& name, const QString& delivered) { return capture(name, finished(), delivered); }

    static void writeDelivered(const Path& folder, const QString& text)
    {
        EXPECT_TRUE(Files::writeAtomically(Paths::join(folder, QStringLiteral("delivered.json")),
                                           *Json::write(QJsonObject{{"text", text}}, Json::Form::pretty)));
    }

    /// A stand-in for the clean-up: the delivered text when there is one, else the heard text cleaned "afresh".
    CaptureIndex::TextSource cleanup()
    {
        // The first callable gives a folder's text and counts the read; the second gives the key
        // that identifies the clean-up and counts the scan.
        return {[this](const Path& folder) {
                    {
                        // The lock covers the counter only, so the file below is read without
                        // holding up a test that asks for a count.
                        std::lock_guard lock(mutex);
                        ++reads[Paths::lastComponent(folder)];
                    }
                    // A delivered.json without a text gives an empty string, not the heard text;
                    // the fallback is for a file that is missing or cannot be parsed.
                    if (auto delivered = Json::readObject(Paths::join(folder, QStringLiteral("delivered.json"))))
                        return Json::string(*delivered, QLatin1String("text")).value_or(QString());
                    return QStringLiteral("heard in ") + Paths::lastComponent(folder);
                },
                [this] {
                    std::unique_lock lock(mutex);
                    // Counted before the wait, so that a test can see that a held scan has begun.
                    // The wait gives up the mutex, which lets scanCount and hold get in meanwhile.
                    ++scans;
                    released.wait(lock, [&] { return !holdScans; });
                    return key;
                }};
    }

    std::unique_ptr<CaptureIndex> makeIndex(std::optional<Path> cache = std::nullopt)
    {
        auto index = std::make_unique<CaptureIndex>(cleanup(), cache ? cache : cacheFile(), clock);
        // The callback is owned by the index it points to, so the raw pointer stays good for as
        // long as the index can call it.
        index->onChange = [this, raw = index.get()] { published.push_back(raw->captures()); };
        return index;
    }

    /// Lets debounced refreshes fire and waits until no scan is left.
    bool settle(const CaptureIndex& index)
    {
        // The clock moves before busy() is asked, so a refresh that is due has had its chance to
        // fire. A step of 0.2 seconds is longer than the debounce.
        return test::waitUntil([&] {
            clock.advance(0.2);
            return !index.busy();
        });
    }

    int readsOf(const QString& name)
    {
        std::lock_guard lock(mutex);
        // A name that was not read yet is inserted with a count of 0.
        return reads[name];
    }
    int scanCount()
    {
        std::lock_guard lock(mutex);
        return scans;
    }
    // Stops scans at the point where they ask for the key, or lets them go on. The flag changes
    // under the mutex, so a scan about to wait cannot miss the release.
    void hold(bool on)
    {
        {
            std::lock_guard lock(mutex);
            holdScans = on;
        }
        released.notify_all();
    }

    static QStringList names(const QList<Capture>& list)
    {
        QStringList out;
        for (const auto& c : list)
            out << Paths::lastComponent(c.path);
        return out;
    }

    // Declared before the store, whose file lies in this folder, so the folder is also removed
    // after the store is gone.
    test::TempDir dir;
    SettingsStore store{dir.file(QStringLiteral("settings.json"))};
    test::ManualClock clock;
    std::vector<QList<Capture>> published;
    std::mutex mutex;
    std::condition_variable released;
    std::map<QString, int> reads;
    int scans = 0;
    bool holdScans = false;
    // A scan reads the key from another thread, so a test should change it only once the index has
    // settled.
    QString key = QStringLiteral("fillers-3,correct-2,dictionary-2");
};

} // namespace

TEST_F(CaptureIndexTest, ReadsWhatAFolderLists)
{
    // Has outer spaces and both kinds of line break; the listed text is expected on one line,
    // trimmed, with a single space for each break.
    const auto text = [](const Path&) { return QStringLiteral("  first line\nsecond line\r\nthird \n"); };
    const auto nothing = [](const Path&) { return QString(); };
    // `state` and `marks` matter only for a capture that is listed; the loop skips them for the
    // others.
    struct Case {
        const char* name;
        QJsonObject meta;
        bool listed;
        Capture::State state = Capture::State::words;
        int64_t marks = 0;
    };
    // Failed audio or a failed transcript is listed only for the sake of its marks. A fractional
    // count is cut down, 1.7 to 1, and a dictation without a transcript status counts as one with
    // words. A pending transcript is listed once the recording has an end time, and not before.
    const Case cases[] = {
        {"paused", finished({{"paused", true}}), false},
        {"recording", QJsonObject{{"kind", "dictation"}, {"transcript", "pending"}}, false},
        {"pending", finished({{"transcript", "pending"}}), true, Capture::State::pending},
        {"failedAudio", finished({{"recordingFailed", true}}), false},
        {"failedAudioMarks", finished({{"recordingFailed", true}, {"annotations", 2}}), true, Capture::State::noWords,
         2},
        {"failed", finished({{"transcript", "failed"}, {"annotations", 1.7}}), true, Capture::State::noWords, 1},
        {"unsupported", finished({{"transcript", "unsupported"}}), false},
        {"noKind", QJsonObject{{"transcript", "done"}, {"endedAt", "x"}}, false},
        {"peerNote", finished({{"kind", "peer_note"}}), false},
        {"noStatus", QJsonObject{{"kind", "dictation"}}, true, Capture::State::words},
    };
    test::TempDir folders;
    for (const Case& c : cases) {
        const Path folder = folders.write(QString::fromLatin1(c.name) + QStringLiteral(".tolva/meta.json"),
                                          *Json::write(c.meta, Json::Form::pretty));
        const auto read = CaptureIndex::read(Paths::parent(folder), text);
        ASSERT_EQ(read.has_value(), c.listed) << c.name;
        if (!read)
            continue;
        EXPECT_EQ(read->state, c.state) << c.name;
        EXPECT_EQ(read->marks, c.marks) << c.name;
        // The text source offers words for each folder, so an empty text here shows that they are
        // taken only in the words state.
        EXPECT_EQ(read->text, c.state == Capture::State::words ? QString("first line second line third") : QString())
            << c.name;
        EXPECT_EQ(read->folded, Capture::fold(read->text)) << c.name;
    }
    // Words that come out empty are no words, and without marks the capture is not listed.
    const Path empty = folders.write("empty.tolva/meta.json", *Json::write(finished(), Json::Form::pretty));
    EXPECT_FALSE(CaptureIndex::read(Paths::parent(empty), nothing));
    folders.write("broken.tolva/meta.json", "{\"kind\": \"dictation\"");
    // Metadata that breaks off and a folder that does not exist both give no capture rather than
    // an error.
    EXPECT_FALSE(CaptureIndex::read(folders.file("broken.tolva"), text));
    EXPECT_FALSE(CaptureIndex::read(folders.file("missing.tolva"), text));
}

TEST_F(CaptureIndexTest, DatesComeFromStartedAtElseTheFolderName)
{
    const auto text = [](const Path&) { return QStringLiteral("words"); };
    test::TempDir folders;
    // The name says 2 January and startedAt says 7 March, so the date shows which of them wins.
    // The duration is no number and is read as 0.
    folders.write(
        "2025-01-02_030405.tolva/meta.json",
        *Json::write(finished({{"startedAt", "2025-03-07T09:15:02.250Z"}, {"duration", "long"}}), Json::Form::pretty));
    folders.write("2024-11-30_170409.tolva/meta.json",
                  *Json::write(finished({{"startedAt", "yesterday"}}), Json::Form::pretty));
    const auto fractional = CaptureIndex::read(folders.file("2025-01-02_030405.tolva"), text);
    ASSERT_TRUE(fractional);
    EXPECT_EQ(fractional->date, QDateTime::fromString("2025-03-07T09:15:02.250Z", Qt::ISODateWithMs));
    EXPECT_EQ(fractional->duration, 0);
    const auto fallback = CaptureIndex::read(folders.file("2024-11-30_170409.tolva"), text);
    ASSERT_TRUE(fallback);
    // The name carries no time zone and is taken as local time: 170409 becomes 17:04:09 here,
    // whereas the Z in startedAt means UTC.
    EXPECT_EQ(fallback->date, QDateTime(QDate(2024, 11, 30), QTime(17, 4, 9), Qt::LocalTime));
}

TEST_F(CaptureIndexTest, ListsNewestFirstAndADamagedCaptureHidesNoOther)
{
    capture("2025-03-07_091502.tolva", "older words");
    capture("2025-03-09_000000.tolva", finished(), {}); // the stand-in cleans its heard text
    const Path broken = capture("2025-03-08_101010.tolva", finished(), QStringLiteral("lost"));
    ASSERT_TRUE(Files::writeAtomically(Paths::join(broken, "meta.json"), "{\"kind\":"));
    // Its delivered text is empty, so although the folder name is the newest of the four, the
    // capture is not listed.
    capture("2025-03-10_000000.tolva", QJsonObject{{"kind", "dictation"}, {"transcript", "done"}}, QString());

    auto index = makeIndex();
    index->start();
    ASSERT_TRUE(settle(*index));
    ASSERT_TRUE(index->loaded());
    // Both listed captures carry the same startedAt from finished(), so their dates tie and cannot
    // by themselves put the 9th before the 7th.
    EXPECT_EQ(names(index->captures()), (QStringList{"2025-03-09_000000.tolva", "2025-03-07_091502.tolva"}));
    const Capture& older = index->captures()[1];
    EXPECT_EQ(older.text, QString("older words"));
    EXPECT_EQ(older.duration, 3.5);
    EXPECT_EQ(older.state, Capture::State::words);
    // With no cache to start from there is no early list, only the one the scan publishes.
    EXPECT_EQ(published.size(), 1u);

    const auto cache = Json::readObject(cacheFile());
    ASSERT_TRUE(cache);
    // A new cache format needs a new number here, and also in the next test, which looks for this
    // version in the written bytes.
    EXPECT_EQ(cache->value("version"), QJsonValue(3));
    EXPECT_EQ(cache->value("library"), QJsonValue(library()));
    EXPECT_EQ(cache->value("entries").toArray().size(), 4); // the damaged and the empty folder are remembered too
}

TEST_F(CaptureIndexTest, ACacheOfThisLibraryServesTheFirstList)
{
    capture("2025-03-07_091502.tolva", "one");
    capture("2025-03-08_091502.tolva", "two");
    {
        // This index is gone at the end of the block, so the next one can know the two captures
        // only from the cache file.
        auto index = makeIndex();
        index->start();
        ASSERT_TRUE(settle(*index));
    }
    const QByteArray written = dir.read("cache/captures.json");
    // The file reads back to what was written, and writes again to the same bytes.
    const auto parsed = CaptureIndex::parseCache(written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->library, library());
    ASSERT_EQ(parsed->entries.size(), 2u);
    EXPECT_EQ(parsed->entries[0].capture->text, QString("two"));
    EXPECT_EQ(CaptureIndex::writeCache(*parsed), written);
    capture("2025-03-09_091502.tolva", "three");

    published.clear();
    auto again = makeIndex();
    again->start();
    ASSERT_TRUE(settle(*again));
    // The first list comes from the cache and holds two captures; the second comes from the scan,
    // which finds the third.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(names(published[0]), (QStringList{"2025-03-08_091502.tolva", "2025-03-07_091502.tolva"}));
    EXPECT_EQ(published[0], (QList<Capture>{published[1][1], published[1][2]})); // dates and folds survive the cache
    EXPECT_EQ(readsOf("2025-03-07_091502.tolva"), 1);                            // known folders are not opened again

    // A cache of another version, of another library, or damaged gives no first list; a damaged entry hides only
    // its own folder, which is then read afresh.
    QByteArray otherVersion = written;
    // The search text has no spaces because the cache is written compactly. If it did not match,
    // the cache would stay good and the count of published lists below would be 2 instead of 1.
    otherVersion.replace("\"version\":3", "\"version\":2");
    QByteArray otherLibrary = written;
    // The cache writes its slashes escaped, so the path has to be quoted the same way to be found.
    otherLibrary.replace(Json::quote(library(), Json::Slash::escaped), "\"/elsewhere\"");
    QByteArray damagedEntry = written;
    damagedEntry.replace("\"state\":\"words\"", "\"state\":\"sung\"");
    ASSERT_NE(damagedEntry.indexOf("sung"), damagedEntry.lastIndexOf("sung")) << "both entries should be damaged";
    // The replacement above damaged both entries; this mends the first, so exactly one of the two
    // can still be served from the cache.
    damagedEntry.replace(damagedEntry.indexOf("sung"), 4, "words");
    for (const QByteArray& cache : {otherVersion, otherLibrary, QByteArray("{\"version\":3,\"entr"), damagedEntry}) {
        ASSERT_TRUE(Files::writeAtomically(cacheFile(), cache));
        published.clear();
        auto index = makeIndex();
        index->start();
        ASSERT_TRUE(settle(*index));
        ASSERT_FALSE(published.empty());
        if (cache == damagedEntry) {
            ASSERT_EQ(published.size(), 2u);
            EXPECT_EQ(published[0].size(), 1);
        } else {
            EXPECT_EQ(published.size(), 1u) << cache.left(60).constData();
        }
        // Whatever the cache was worth, the scan ends with all three folders.
        EXPECT_EQ(names(published.back()).size(), 3);
    }
}

TEST_F(CaptureIndexTest, ACacheThatIsNoPlainFileIsScannedPastAndLeftAlone)
{
    capture("2025-03-07_091502.tolva", "one");
    // The link case points at this file, which lies outside the cache folder. Its content is
    // checked at the end, to show that the index did not write through the link.
    const Path precious = dir.write("elsewhere/precious", "keep me");
    struct Case {
        const char* name;
        std::function<void(const Path&)> make;
    };
    // A FIFO without a writer would hold a plain read for ever; a huge file would be read whole into memory.
    for (const Case& c : {
             Case{"link", [&](const Path& at) { ASSERT_EQ(::symlink(qPrintable(precious), qPrintable(at)), 0); }},
             Case{"fifo", [](const Path& at) { ASSERT_EQ(::mkfifo(qPrintable(at), 0600), 0); }},
             Case{"huge",
                  [](const Path& at) {
                      QFile file(at);
                      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                      ASSERT_TRUE(file.write("{\"version\":3,\"entries\":[") > 0);
                      // The file begins like a real cache and is one byte over the read limit, so
                      // its size is what rules it out.
                      ASSERT_TRUE(file.resize(Files::defaultReadLimit + 1));
                  }},
             Case{"folder", [](const Path& at) { ASSERT_TRUE(Files::makeFolder(at)); }},
         }) {
        SCOPED_TRACE(c.name);
        // Each case gets its own cache folder, so what one leaves behind cannot stand in the way
        // of the next.
        const Path cache = dir.file(QStringLiteral("caches/%1/captures.json").arg(QLatin1String(c.name)));
        ASSERT_TRUE(Files::makeFolder(Paths::parent(cache)));
        c.make(cache);
        published.clear();
        auto index = makeIndex(cache);
        index->start();
        ASSERT_TRUE(settle(*index));
        // A single list means that nothing was served from the cache path and that the scan still
        // ran to its end.
        ASSERT_EQ(published.size(), 1u);
        EXPECT_EQ(names(published[0]), QStringList{"2025-03-07_091502.tolva"});
    }
    EXPECT_EQ(dir.read("elsewhere/precious"), QByteArray("keep me"));
}

TEST_F(CaptureIndexTest, RereadsOnlyTheFoldersThatChanged)
{
    const Path delivered = capture("2025-03-07_091502.tolva", "delivered");
    capture("2025-03-08_091502.tolva", finished(), {});
    capture("2025-03-09_091502.tolva", "also delivered");
    auto index = makeIndex();
    index->start();
    ASSERT_TRUE(settle(*index));
    const auto cacheTime = Files::modificationTime(cacheFile());
    ASSERT_TRUE(cacheTime);

    // Nothing changed: no folder is read, the cache is not rewritten and nobody is told.
    const size_t before = published.size();
    index->captureFinished();
    ASSERT_TRUE(settle(*index));
    EXPECT_EQ(published.size(), before);
    EXPECT_EQ(Files::modificationTime(cacheFile()), cacheTime);
    EXPECT_EQ(readsOf("2025-03-07_091502.tolva"), 1);

    // A newer delivered.json re-reads that folder alone.
    writeDelivered(delivered, QStringLiteral("corrected"));
    // Two writes in quick succession may carry the same modification time; five seconds more make
    // the change certain to be seen.
    touchLater(Paths::join(delivered, "delivered.json"), 5);
    index->captureFinished();
    ASSERT_TRUE(settle(*index));
    EXPECT_EQ(readsOf("2025-03-07_091502.tolva"), 2);
    EXPECT_EQ(readsOf("2025-03-08_091502.tolva"), 1);
    EXPECT_EQ(readsOf("2025-03-09_091502.tolva"), 1);
    // The corrected capture has the oldest folder name and therefore stands last.
    EXPECT_EQ(index->captures().back().text, QString("corrected"));
    EXPECT_NE(Files::modificationTime(cacheFile()), cacheTime);

    // A new clean-up re-reads only the text it made itself.
    key += QStringLiteral(",rules-abc");
    // Only the folder of the 8th has no delivered.json, so its text depends on the clean-up key
    // and its count goes from 1 to 2. The delivered texts stay as they were.
    index->wordListChanged();
    ASSERT_TRUE(settle(*index));
    EXPECT_EQ(readsOf("2025-03-07_091502.tolva"), 2);
    EXPECT_EQ(readsOf("2025-03-08_091502.tolva"), 2);
    EXPECT_EQ(readsOf("2025-03-09_091502.tolva"), 1);
}

TEST_F(CaptureIndexTest, ABurstGivesOneRefreshAndAScanTakesAtMostOneMore)
{
    capture("2025-03-07_091502.tolva", "words");
    auto index = makeIndex();
    index->start();
    ASSERT_TRUE(settle(*index));
    const int first = scanCount();

    // The ten calls are spread over 0.19 seconds, each following the last too soon for a refresh
    // of its own.
    for (int i = 0; i < 10; ++i) {
        index->captureFinished();
        clock.advance(0.019);
    }
    ASSERT_TRUE(settle(*index));
    EXPECT_EQ(scanCount(), first + 1);

    // Held before the clock moves, so the scan that the next call sets off is sure to stop inside
    // the clean-up.
    hold(true);
    index->captureFinished();
    clock.advance(0.2);
    ASSERT_TRUE(test::waitUntil([&] { return scanCount() == first + 2; }));
    // Each change gets time for its debounce while the scan is held. The five merge into one
    // follow-up scan, which gives first + 3 and not first + 7.
    for (int i = 0; i < 5; ++i) {
        index->wordListChanged();
        clock.advance(0.2);
    }
    hold(false);
    ASSERT_TRUE(settle(*index));
    EXPECT_EQ(scanCount(), first + 3);

    // Stopped, the index ignores what it is told.
    index->stop();
    index->captureFinished();
    // A full second would set off any refresh still waiting for its debounce.
    clock.advance(1);
    EXPECT_EQ(scanCount(), first + 3);
}

TEST_F(CaptureIndexTest, TheWatchFollowsTheFolderTheSettingsName)
{
    auto index = makeIndex();
    index->start();
    ASSERT_TRUE(settle(*index));
    EXPECT_TRUE(index->captures().isEmpty());

    capture("2025-03-07_091502.tolva", "arrived");
    // Nothing tells the index of this capture, so only its watch on the folder can bring it in.
    // The clock keeps moving because such a refresh is debounced too.
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(0.2);
        return index->captures().size() == 1;
    }));

    // Moved away, the old folder is no longer watched; a refresh watches the folder of that name again.
    ASSERT_TRUE(Files::move(library(), dir.file("Moved"), Files::Replace::no));
    ASSERT_TRUE(Files::makeFolder(library()));
    ASSERT_TRUE(settle(*index));
    capture("2025-03-08_091502.tolva", finished(), QStringLiteral("unseen"), dir.file("Moved"));
    index->captureFinished();
    ASSERT_TRUE(settle(*index));
    // The first capture went away with the old folder, and the one written there afterwards must
    // not show up either.
    EXPECT_TRUE(index->captures().isEmpty());
    // Again the index is not told, so this arrives only if the refresh above has put a watch on
    // the new folder.
    capture("2025-03-09_091502.tolva", "new home");
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(0.2);
        return names(index->captures()) == QStringList{"2025-03-09_091502.tolva"};
    }));
}

TEST_F(CaptureIndexTest, AnotherLibraryEmptiesTheListFirst)
{
    capture("2025-03-07_091502.tolva", "first library");
    const Path other = dir.makeFolder("Other");
    capture("2025-03-08_091502.tolva", finished(), QStringLiteral("second library"), other);
    auto index = makeIndex();
    index->start();
    ASSERT_TRUE(settle(*index));
    published.clear();
    Settings::setSaveDirPath(other);
    // The index takes up the changed setting with its next refresh, which this call asks for.
    index->captureFinished();
    ASSERT_TRUE(settle(*index));
    // An empty list comes before the new one, so captures of the old library do not stay on show
    // while the other is scanned.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_TRUE(published[0].isEmpty());
    EXPECT_EQ(names(published[1]), QStringList{"2025-03-08_091502.tolva"});
}

TEST_F(CaptureIndexTest, RemoveDropsOnlyAListedCapture)
{
    const Path listed = capture("2025-03-07_091502.tolva", "words");
    auto index = makeIndex();
    index->start();
    ASSERT_TRUE(settle(*index));
    published.clear();
    index->remove(dir.file("Library/2000-01-01_000000.tolva"));
    EXPECT_TRUE(published.empty());
    // The new list is published within the call, without a scan or a move of the clock.
    index->remove(listed);
    EXPECT_EQ(published.size(), 1u);
    EXPECT_TRUE(index->captures().isEmpty());
    // Only the list entry goes; the folder on disk is left as it is.
    EXPECT_TRUE(Files::exists(listed));
}

TEST(CaptureSearch, FoldsCaseAndAccentsAndNeedsEveryWord)
{
    Capture capture;
    capture.text = QString::fromUtf8("Le café de Zoë, ÉTÉ 2025");
    // The fold is set by hand here, as the capture does not come from read(). Search words have to
    // go through the same fold, or case and accents would keep them apart.
    capture.folded = Capture::fold(capture.text);
    const auto words = [](const char* text) {
        QStringList out;
        for (const QString& word : QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts))
            out << Capture::fold(word);
        return out;
    };
    EXPECT_TRUE(capture.contains({}));
    EXPECT_TRUE(capture.contains(words("CAFÉ")));
    EXPECT_TRUE(capture.contains(words("Été zoe")));
    // Parts of words are enough: "af" lies in "cafe" and "202" in "2025".
    EXPECT_TRUE(capture.contains(words("af 202")));
    // The first word is found and the second is not, which is enough to fail.
    EXPECT_FALSE(capture.contains(words("café thé")));
}
