/*
 * Checks the transcript as stored on disk and as put together from several parts. A sample and its
 * expected bytes are used for writing, for strict decoding and for showing that a locale with
 * decimal commas changes nothing. Joining shifts the times of each part by its start, and the
 * transcribed stamp copies facts about the transcript into meta.json. The manifest's text goes
 * through the same locale check.
 */
#include "records/Transcript.h"
#include "records/CaptureMeta.h"
#include "records/SessionManifest.h"

#include "base/Files.h"
#include "base/Json.h"
#include "support/TempDir.h"

#include <QLocale>

#include <clocale>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// The times are exact in binary, so they print without rounding digits, and the slash in the text
// brings the writer's escaping into play.
Transcript sample()
{
    return Transcript{1,
                      "parakeet-tdt-0.6b-v3",
                      "en_US",
                      3.25,
                      "Hello there/you.",
                      {{0.5, 3.0, "Hello there/you."}},
                      {{0.5, 1.0, "Hello"}, {1.125, 3.0, "there/you."}}};
}

// Keys are in alphabetical order at each level, whole numbers lose their fraction (3.0 becomes 3),
// slashes are escaped, and no newline follows the last brace.
const char* const sampleBytes = "{\n"
                                "  \"duration\" : 3.25,\n"
                                "  \"engine\" : \"parakeet-tdt-0.6b-v3\",\n"
                                "  \"locale\" : \"en_US\",\n"
                                "  \"segments\" : [\n"
                                "    {\n"
                                "      \"end\" : 3,\n"
                                "      \"start\" : 0.5,\n"
                                "      \"text\" : \"Hello there\\/you.\"\n"
                                "    }\n"
                                "  ],\n"
                                "  \"text\" : \"Hello there\\/you.\",\n"
                                "  \"version\" : 1,\n"
                                "  \"words\" : [\n"
                                "    {\n"
                                "      \"end\" : 1,\n"
                                "      \"start\" : 0.5,\n"
                                "      \"text\" : \"Hello\"\n"
                                "    },\n"
                                "    {\n"
                                "      \"end\" : 3,\n"
                                "      \"start\" : 1.125,\n"
                                "      \"text\" : \"there\\/you.\"\n"
                                "    }\n"
                                "  ]\n"
                                "}";

/// Runs `body` with the process in a locale that writes decimal commas, as a German desktop does.
template <class Body> void inDecimalCommaLocale(Body body)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed assertion returns from this helper before the body runs; gtest's ASSERT macros need
    // a function returning void for that.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Qt's default locale is separate from the C one, so both are switched to cover number
    // formatting by either route.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    body();
    // Reached even when an ASSERT inside the body fails, since that returns only from the body.
    // Qt's default is set to the C locale, not to whatever it was before.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, before.c_str());
}

} // namespace

TEST(Transcript, WritesExactBytesWithSortedKeys)
{
    test::TempDir dir;
    ASSERT_TRUE(sample().write(dir.path()));
    EXPECT_EQ(dir.read("transcript.json"), QByteArray(sampleBytes));
}

TEST(Transcript, BytesDoNotDependOnTheLocale)
{
    inDecimalCommaLocale([] { EXPECT_EQ(*sample().encoded(), QByteArray(sampleBytes)); });
}

TEST(Transcript, EmptyListsAreWrittenNotLeftOut)
{
    // An absent list would make the result unreadable, as decoding requires both keys.
    Transcript empty{1, "e", "en_US", 0, "", {}, {}};
    const QByteArray bytes = *empty.encoded();
    EXPECT_TRUE(bytes.contains("\"segments\" : []"));
    EXPECT_TRUE(bytes.contains("\"words\" : []"));
}

TEST(Transcript, DecodingRequiresEveryKeyWithItsType)
{
    EXPECT_EQ(*Transcript::decode(sampleBytes), sample());
    QJsonObject object = *Json::parseObject(sampleBytes);
    // Unknown keys are accepted, so a file with additional keys can still be read.
    object.insert("unknown", "ignored");
    EXPECT_TRUE(Transcript::decode(*Json::write(object, Json::Form::compact)));
    for (const char* broken : {"version", "engine", "segments", "words"}) {
        // Parsed afresh for each round, so exactly one key is missing at a time.
        QJsonObject without = *Json::parseObject(sampleBytes);
        without.remove(broken);
        EXPECT_FALSE(Transcript::decode(*Json::write(without, Json::Form::compact))) << broken;
    }
    QJsonObject textVersion = *Json::parseObject(sampleBytes);
    // The text "1" is not converted to a number; a wrong type is refused like a missing key.
    textVersion.insert("version", "1");
    EXPECT_FALSE(Transcript::decode(*Json::write(textVersion, Json::Form::compact)));
    // The segment has no "end", so the strictness reaches into list entries. The empty words list
    // is valid and is not the cause.
    EXPECT_FALSE(Transcript::decode(R"({"version":1,"engine":"e","locale":"l","duration":1,"text":"",
                                       "segments":[{"start":0,"text":"x"}],"words":[]})"));
}

TEST(Transcript, TimesThatAreNotFiniteCannotBeWritten)
{
    Transcript t = sample();
    // JSON has no way to write infinity, so encoding must fail, and no transcript.json may be left
    // behind.
    t.words[0].end = std::numeric_limits<double>::infinity();
    test::TempDir dir;
    EXPECT_FALSE(t.write(dir.path()));
    EXPECT_FALSE(Files::exists(dir.file("transcript.json")));
}

TEST(Transcript, JoinedShiftsTimesAndTrimsTexts)
{
    Transcript a{1, "first", "en_US", 3.5, " one \n", {{0, 1, "one"}}, {{0, 1, "one"}}};
    Transcript b{1, "second", "de_DE", 1, "\n  \n", {}, {}};
    Transcript c{1, "third", "fr_FR", 2, "  two ", {{0.2, 1.0, "two"}}, {{0.2, 1.0, "two"}}};
    // The second text is only whitespace and adds nothing, not even a second space. The third part
    // is shifted by its given start, so 0.2 becomes 3.7 and 1.0 becomes 4.5. The duration is the
    // 5.5 passed in, not the 6.5 that the three lengths add up to.
    const auto joined = Transcript::joined({a, b, c}, {0, 3.5, 3.5}, 5.5);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->text, QString("one two"));
    EXPECT_EQ(joined->engine, QString("first"));
    EXPECT_EQ(joined->locale, QString("en_US"));
    EXPECT_EQ(joined->duration, 5.5);
    ASSERT_EQ(joined->segments.size(), 2u);
    EXPECT_DOUBLE_EQ(joined->segments[1].start, 3.7);
    EXPECT_DOUBLE_EQ(joined->segments[1].end, 4.5);
    // There must be one start for each part, and at least one part; either mismatch gives no
    // transcript.
    EXPECT_FALSE(Transcript::joined({a, b}, {0}, 1));
    EXPECT_FALSE(Transcript::joined({}, {}, 1));
}

TEST(Transcript, TheTranscribedStampRecordsFileLocaleAndEngine)
{
    test::TempDir dir;
    dir.write("meta.json", R"({"kind": "dictation", "transcript": "pending"})");
    // The stamp replaces "pending" and adds the file, locale and engine, while "kind" is kept.
    CaptureMeta::stampTranscribed(dir.path(), sample());
    EXPECT_EQ(*Json::parseObject(dir.read("meta.json")), (QJsonObject{{"kind", "dictation"},
                                                                      {"transcript", "done"},
                                                                      {"transcriptFile", "transcript.json"},
                                                                      {"transcriptLocale", "en_US"},
                                                                      {"transcriptEngine", "parakeet-tdt-0.6b-v3"}}));
}

TEST(SessionManifest, BytesDoNotDependOnTheLocale)
{
    SessionManifest m;
    m.app = "Tolva 0.1.0";
    m.recording = {"video.mp4", 12.3456, 1920, 1080, "2025-03-07T09:15:02Z"};
    SessionAnnotation a;
    a.id = "a01";
    a.t = {1.5, 3.25};
    a.color = "#0A84FF";
    a.bbox = {10, 20, 300, 40};
    a.app = "Mousepad";
    a.window = "notes.txt";
    a.crop = "annotations/a01.png";
    a.clean = "annotations/a01-clean.png";
    m.annotations = {a};
    // Rendered and checked for decimal points before the locale changes, so the comparison below
    // cannot pass on two equally wrong texts. With decimal commas the pair [1.5, 3.25] would read
    // as four numbers.
    const QString plain = m.rendered();
    EXPECT_TRUE(plain.contains("\"duration\": 12.346,"));
    EXPECT_TRUE(plain.contains("\"t\": [1.5, 3.25],"));
    inDecimalCommaLocale([&] { EXPECT_EQ(m.rendered(), plain); });
}
