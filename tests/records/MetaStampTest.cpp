/*
 * Pins down how a recording's meta.json is created, stamped and read. Two ways of stamping are
 * compared: the lenient one starts a new object when the file is missing or malformed and sets
 * unreadable content aside, while the checked one refuses and leaves the bytes alone. Both merge
 * the given keys into what is stored. Each test works in its own temporary folder and compares
 * either the parsed object or the exact bytes.
 */
#include "records/CaptureMeta.h"
#include "records/Transcript.h"

#include "base/Json.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// The parse result is dereferenced unchecked, so call this only where meta.json must hold an
// object.
QJsonObject meta(const test::TempDir& dir) { return *Json::parseObject(dir.read("meta.json")); }

// Passed to stampChecked as the condition for writing; returning a failure makes the stamp refuse.
Result<void> controllerValidation(const QJsonObject& m)
{
    // A missing key gives an undefined value, whose toString() is empty, so absent and wrong kinds
    // are both refused here.
    if (m.value("kind").toString() != "dictation")
        return failure(Error::tolva(Error::Tolva::metaRefused, "dictation meta.json is missing kind"));
    // Comparing whole JSON values makes the type count too: a missing key, false or the number 1
    // all differ from true.
    if (m.value("held") != QJsonValue(true))
        return failure(Error::tolva(Error::Tolva::metaRefused, "dictation meta.json is missing held"));
    return {};
}

} // namespace

TEST(MetaStamp, OpeningHasExactlyTheThirteenKeys)
{
    const QJsonObject opening =
        CaptureMeta::opening("2025-03-07_091502.tolva", "2025-03-07T09:15:02Z", "Tolva 0.1.0", "/opt/tolva/tolva");
    // QJsonObject returns its keys sorted, so the list must stay alphabetical. An added key fails
    // this just as a removed one does.
    EXPECT_EQ(opening.keys(),
              (QStringList{"app", "audioFile", "awaitingPick", "capture", "cli", "hasMicrophone", "held", "howToRead",
                           "kind", "session", "startedAt", "title", "transcript"}));
    EXPECT_EQ(opening.value("held"), QJsonValue(true));
    EXPECT_EQ(opening.value("hasMicrophone"), QJsonValue(true));
    EXPECT_EQ(opening.value("awaitingPick"), QJsonValue(false));
    EXPECT_EQ(opening.value("title").toString(), QString("2025-03-07_091502.tolva"));
    EXPECT_EQ(opening.value("cli").toString(), QString("/opt/tolva/tolva"));
    // The sizes count UTF-16 units, so rewording either text will usually mean changing these
    // numbers.
    EXPECT_EQ(opening.value("howToRead").toString().size(), 196);
    EXPECT_EQ(CaptureMeta::marksHowToRead().size(), 401);
}

TEST(MetaStamp, CreatedFileIsSortedPrettyAndKeepsTranscriptAsAPlainPair)
{
    test::TempDir dir;
    ASSERT_TRUE(CaptureMeta::create(dir.path(), CaptureMeta::opening("t", "s", "a", "/x/tolva")));
    const QByteArray bytes = dir.read("meta.json");
    // The layout has two-space indents and a space on both sides of the colon; slashes are written
    // as \/, as the next check shows.
    EXPECT_TRUE(bytes.startsWith("{\n  \"app\" : \"a\",\n  \"audioFile\" : \"audio.m4a\",\n"));
    EXPECT_TRUE(bytes.contains("\"cli\" : \"\\/x\\/tolva\""));
    EXPECT_TRUE(bytes.contains("\"transcript\" : \"pending\""));
}

TEST(MetaStamp, LenientStampStartsOverOnlyForMissingOrMalformedFiles)
{
    // nullptr stands for no file at all. The array is valid JSON but not an object, so it is
    // handled like plain text that does not parse.
    for (const char* before : std::initializer_list<const char*>{nullptr, "[1, 2]", "not json at all"}) {
        test::TempDir dir;
        if (before)
            dir.write("meta.json", before);
        CaptureMeta::stamp(dir.path(), QString("failed"), {{"transcript", "done"}, {"duration", 2.5}});
        // The explicit "transcript" key wins over the state given as the second argument, so
        // "done" is stored and not "failed".
        EXPECT_EQ(meta(dir), (QJsonObject{{"transcript", "done"}, {"duration", 2.5}})) << (before ? before : "none");
        // What another program wrote there is kept aside, not lost; a second one goes beside the first.
        if (before) {
            EXPECT_EQ(dir.read("meta-unread.json"), QByteArray(before));
            dir.write("meta.json", "{\"half\": ");
            CaptureMeta::stamp(dir.path(), QString("done"));
            EXPECT_EQ(dir.read("meta-unread.json"), QByteArray(before));
            EXPECT_EQ(dir.read("meta-unread-2.json"), QByteArray("{\"half\": "));
            EXPECT_EQ(meta(dir), (QJsonObject{{"transcript", "done"}}));
        }
    }
}

TEST(MetaStamp, LenientStampLeavesAFileThatCannotBeReadAlone)
{
    // A meta.json that exists but cannot be read (here a folder in its place) must not be replaced.
    test::TempDir dir;
    // Writing beneath meta.json makes that name a folder: it exists, yet cannot be read as a file.
    dir.write("meta.json/inside", "x");
    CaptureMeta::stamp(dir.path(), QString("done"));
    EXPECT_TRUE(QFileInfo(dir.file("meta.json")).isDir());
    EXPECT_EQ(dir.read("meta.json/inside"), QByteArray("x"));
}

TEST(MetaStamp, NullRemovesAKey)
{
    test::TempDir dir;
    dir.write("meta.json", R"({"audio": "removed", "kind": "dictation"})");
    // With no transcript state given, no such key is added. A null removes "audio", and for the
    // key that was never there it leaves nothing behind, not a stored null.
    CaptureMeta::stamp(dir.path(), std::nullopt, {{"audio", QJsonValue::Null}, {"absent", QJsonValue::Null}});
    EXPECT_EQ(meta(dir), (QJsonObject{{"kind", "dictation"}}));
}

TEST(MetaStamp, CheckedStampRefusesAndWritesNothing)
{
    test::TempDir dir;
    // The lenient stamp would create the file here; the checked one needs a file to exist first.
    const auto missing = CaptureMeta::stampChecked(dir.path(), {{"x", 1}}, controllerValidation);
    EXPECT_FALSE(missing);

    dir.write("meta.json", "[1]");
    const auto array = CaptureMeta::stampChecked(dir.path(), {{"x", 1}}, controllerValidation);
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error().code, 14);
    EXPECT_EQ(array.error().message, QString("meta.json is not an object"));
    EXPECT_EQ(dir.read("meta.json"), QByteArray("[1]"));

    // One object fails on held, one on a wrong kind and one on a missing kind. The stored text
    // must come back byte for byte, so a refusal may not even reformat it.
    for (const char* stored :
         {R"({"kind": "dictation", "held": false})", R"({"kind": "peer_note", "held": true})", R"({"held": true})"}) {
        dir.write("meta.json", stored);
        const auto refused = CaptureMeta::stampChecked(dir.path(), {{"x", 1}}, controllerValidation);
        ASSERT_FALSE(refused) << stored;
        EXPECT_EQ(dir.read("meta.json"), QByteArray(stored));
    }
}

TEST(MetaStamp, CheckedStampMerges)
{
    test::TempDir dir;
    dir.write("meta.json", R"({"kind": "dictation", "held": true, "paused": true})");
    // "paused" is replaced and "duration" added, while the two keys the validation looks at are
    // carried over.
    ASSERT_TRUE(CaptureMeta::stampChecked(dir.path(), {{"paused", false}, {"duration", 4.25}}, controllerValidation));
    EXPECT_EQ(meta(dir), (QJsonObject{{"kind", "dictation"}, {"held", true}, {"paused", false}, {"duration", 4.25}}));
}

TEST(MetaStamp, AudioFileNameMustStayInside)
{
    struct Case {
        QJsonValue stored;
        const char* name;
    };
    // Only the first two names are accepted. A path leading out of the folder, another extension,
    // an empty name, a number and an absent key all fall back to audio.m4a.
    for (const Case& c : {Case{"audio.m4a", "audio.m4a"}, Case{"audio-2.m4a", "audio-2.m4a"},
                          Case{"../x.m4a", "audio.m4a"}, Case{"audio.wav", "audio.m4a"}, Case{"", "audio.m4a"},
                          Case{7, "audio.m4a"}, Case{QJsonValue::Undefined, "audio.m4a"}}) {
        QJsonObject m;
        // Undefined stands for a meta.json without the key, so nothing is inserted for it.
        if (!c.stored.isUndefined())
            m.insert("audioFile", c.stored);
        EXPECT_EQ(CaptureMeta::audioFile(m), QString(c.name));
    }
}
