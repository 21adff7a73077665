/*
 * Runs the Cleanup readers and writers against JSON files in a temporary capture folder, then
 * checks how heard segments and delivered text are joined into timed rows. A test builds up its
 * folder step by step: a later write replaces the file of the same name and the others stay, so
 * the order of statements matters. Files come from Cleanup's own writers or are put down as raw
 * text, which lets a test store shapes the writers would not produce.
 */
#include "cleanup/CleanupRecords.h"
#include "cleanup/CleanupRows.h"

#include "base/Json.h"
#include "support/TempDir.h"

#include <QTimeZone>

#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;
using Cleanup::Row;
using Cleanup::Segment;

namespace {

QJsonObject readJson(const test::TempDir& dir, const char* name)
{
    // A file that does not parse gives an empty object: numbers then read as 0, strings as empty,
    // and contains() is false.
    return Json::parseObject(dir.read(QString::fromLatin1(name))).value_or(QJsonObject());
}

void writeTranscript(const test::TempDir& dir, const QJsonArray& segments, const QString& text,
                     const char* locale = "en_US")
{
    QJsonObject o{{"text", text}, {"segments", segments}};
    // A null locale leaves the key out altogether instead of storing an empty string.
    if (locale)
        o.insert("locale", QString::fromLatin1(locale));
    dir.write("transcript.json", Json::write(o, Json::Form::pretty).value());
}

QJsonObject segment(double start, double end, const char* text)
{
    return {{"start", start}, {"end", end}, {"text", QString::fromUtf8(text)}};
}

} // namespace

TEST(Records, DeliveredFileHoldsWhatWasDelivered)
{
    test::TempDir dir;
    // The zone is 3600 seconds ahead of UTC, so 15:05:09 here must be stored as 14:05:09Z.
    const QDateTime at(QDate(2025, 3, 1), QTime(15, 5, 9), QTimeZone(3600));
    ASSERT_TRUE(Cleanup::writeDelivered("a/b", dir.path(), std::nullopt,
                                        std::vector<Cleanup::Edit>{{Cleanup::Edit::Kind::dictionary, "x", "y"}},
                                        Cleanup::Switch::off, at));
    const QByteArray bytes = dir.read("delivered.json");
    EXPECT_TRUE(bytes.contains("\"a/b\"")) << bytes.constData(); // slashes unescaped
    const QJsonObject o = readJson(dir, "delivered.json");
    EXPECT_EQ(o["version"].toInt(), 1);
    EXPECT_EQ(o["at"].toString(), "2025-03-01T14:05:09Z");
    EXPECT_EQ(o["cleanupOff"].toBool(), true);
    EXPECT_FALSE(o.contains("locale"));
    EXPECT_EQ(o["cleanup"].toString(), Cleanup::versionKey());
    EXPECT_EQ(o["edits"].toArray().at(0).toObject()["kind"].toString(), "dictionary");

    // Edits that are present but empty still give an array, while nullopt, as in the next write,
    // leaves the key out.
    ASSERT_TRUE(Cleanup::writeDelivered("t", dir.path(), QString("en_US"), std::vector<Cleanup::Edit>{}));
    const QJsonObject on = readJson(dir, "delivered.json");
    EXPECT_FALSE(on.contains("cleanupOff"));
    EXPECT_EQ(on["locale"].toString(), "en_US");
    EXPECT_TRUE(on["edits"].isArray());
    ASSERT_TRUE(Cleanup::writeDelivered("t", dir.path(), std::nullopt, std::nullopt));
    EXPECT_FALSE(readJson(dir, "delivered.json").contains("edits"));
    ASSERT_TRUE(Cleanup::writeDelivered("a\\/b\\", dir.path(), std::nullopt, std::nullopt));
    EXPECT_EQ(Cleanup::readDelivered(dir.path()), QString("a\\/b\\"));
}

TEST(Records, DeliveredTextFallsBack)
{
    test::TempDir dir;
    EXPECT_EQ(Cleanup::deliveredText(dir.path()), QString());
    writeTranscript(dir, {}, "um hello there");
    EXPECT_EQ(Cleanup::deliveredText(dir.path()), "Hello there"); // cleaned afresh
    // A text that is not a string counts as no delivered text, so the transcript is cleaned
    // instead.
    dir.write("delivered.json", R"({"text": 5})");
    EXPECT_EQ(Cleanup::readDelivered(dir.path()), std::nullopt);
    EXPECT_EQ(Cleanup::deliveredText(dir.path()), "Hello there");
    // An empty string is a delivered text in its own right: there is no fallback to the
    // transcript.
    dir.write("delivered.json", R"({"text": ""})");
    EXPECT_EQ(Cleanup::deliveredText(dir.path()), QString());
    // For this kind the transcript is given as heard, "um" included, even though delivered.json is
    // still there with its empty text.
    dir.write("meta.json", R"({"kind": "peer_note"})");
    EXPECT_EQ(Cleanup::deliveredText(dir.path()), "um hello there");
}

TEST(Records, ShapedAndPastedText)
{
    test::TempDir dir;
    dir.write("delivered.json", R"({"text": "plain"})");
    // With the fourth argument false, the shaped text is stored but not used, and pasting falls
    // back to the delivered "plain".
    ASSERT_TRUE(Cleanup::writeShape(QString("shaped"), QString("m"), 120, false, QString("shorter"), dir.path()));
    EXPECT_EQ(Cleanup::shapedText(dir.path()), std::nullopt);
    EXPECT_EQ(Cleanup::pastedText(dir.path()), "plain");
    // Blank text counts as no shape even when the fourth argument is true.
    ASSERT_TRUE(Cleanup::writeShape(QString(" \n "), std::nullopt, 1, true, std::nullopt, dir.path()));
    EXPECT_EQ(Cleanup::shapedText(dir.path()), std::nullopt);
    // The blank check must not trim what it lets through: the trailing space survives.
    ASSERT_TRUE(Cleanup::writeShape(QString("shaped "), std::nullopt, 1, true, std::nullopt, dir.path()));
    EXPECT_EQ(Cleanup::pastedText(dir.path()), "shaped ");
    const QJsonObject shape = readJson(dir, "shape.json");
    EXPECT_EQ(shape["ms"].toInt(), 1);
    EXPECT_FALSE(shape.contains("model"));

    // concise.json is read only while there is no shape.json. Once one exists, even unparsable, it
    // hides the older file.
    test::TempDir older;
    older.write("concise.json", R"({"accepted": true, "text": "old"})");
    EXPECT_EQ(Cleanup::shapedText(older.path()), "old");
    older.write("shape.json", "not json");
    EXPECT_EQ(Cleanup::shapedText(older.path()), std::nullopt);
}

TEST(Records, TranscriptIsReadLeniently)
{
    test::TempDir dir;
    // An entry without text and one that is no object are both dropped, without losing the text
    // and locale around them.
    dir.write("transcript.json", R"({"text": "a b", "locale": "en_GB", "segments": [{"start": 1, "end": 2}, 3]})");
    auto heard = Cleanup::heard(dir.path());
    ASSERT_TRUE(heard);
    EXPECT_TRUE(heard->segments.empty());
    EXPECT_EQ(heard->text, "a b");
    EXPECT_EQ(heard->locale, QString("en_GB"));
    // A start that is not a number becomes 0 and the segment is kept. The missing top-level text
    // and locale do not make the read fail either.
    dir.write("transcript.json", R"({"segments": [{"start": "x", "end": 2.5, "text": "hi"}]})");
    heard = Cleanup::heard(dir.path());
    ASSERT_EQ(heard->segments.size(), 1u);
    EXPECT_EQ(heard->segments[0], (Segment{0, 2.5, "hi"}));
}

TEST(Rows, DeliveredWordsTakeTheirSegments)
{
    const auto rows = [](std::vector<Segment> s, const char* delivered) {
        // A null pointer means nothing was delivered, which is different from "", a delivered text
        // with no words.
        return Cleanup::rows(s, delivered ? std::optional<QString>(QString::fromUtf8(delivered)) : std::nullopt,
                             QString("en_US"));
    };
    EXPECT_EQ(rows({{0, 2, "um so I think"}, {2, 4, "we should go"}}, "So I think we should go."),
              (std::vector<Row>{{0, 2, "So I think"}, {2, 4, "We should go."}}));
    // "Tuesday" and "no" have no counterpart in the delivered text, so the first row ends at "you"
    // and the second begins at "Wednesday".
    EXPECT_EQ(
        rows({{0, 3, "I'll meet you Tuesday"}, {3, 5, "no Wednesday at noon"}}, "I'll meet you Wednesday at noon."),
        (std::vector<Row>{{0, 3, "I'll meet you"}, {3, 5, "Wednesday at noon."}}));
    EXPECT_EQ(rows({{0, 4, "hello world"}}, "Hi there, everyone"), (std::vector<Row>{{0, 4, "Hi there, everyone"}}));
    // A segment none of whose words were delivered gets no row, so rows can be fewer than segments
    // and leave gaps in time.
    EXPECT_EQ(rows({{0, 1, "hello"}, {1, 2, "um"}, {2, 3, "world"}}, "Hello world"),
              (std::vector<Row>{{0, 1, "Hello"}, {2, 3, "World"}}));
    // Heard and delivered words match although the apostrophes differ and the comma has moved; the
    // row shows the delivered spelling.
    EXPECT_EQ(rows({{0, 1, "don't stop,"}, {1, 2, "believing"}}, "Don’t, stop believing"),
              (std::vector<Row>{{0, 1, "Don’t, stop"}, {1, 2, "Believing"}}));
    EXPECT_EQ(rows({{0, 1, "one two"}, {1, 2, "three"}}, "one - two three"),
              (std::vector<Row>{{0, 1, "One - two"}, {1, 2, "Three"}}));
    // With only blank segments the whole text goes into one row with the first segment's times.
    EXPECT_EQ(rows({{0, 1, " "}, {1, 2, ""}}, "said so,"), (std::vector<Row>{{0, 1, "Said so."}}));
    EXPECT_EQ(rows({}, "said so,"), (std::vector<Row>{{0, 0, "Said so."}}));
    EXPECT_EQ(rows({{0, 1, "a b"}}, ""), std::vector<Row>{});
    // Without a delivered text the heard words are cleaned today.
    EXPECT_EQ(rows({{0, 1, "um meet at five"}, {1, 2, "no six"}}, nullptr),
              (std::vector<Row>{{0, 1, "Meet at"}, {1, 2, "Six"}}));
    // Words added before the first match and after the last.
    EXPECT_EQ(rows({{0, 1, "alpha"}, {1, 2, "beta"}}, "so alpha beta indeed"),
              (std::vector<Row>{{0, 1, "So alpha"}, {1, 2, "Beta indeed"}}));
}

TEST(Rows, FromTheCaptureFolder)
{
    test::TempDir dir;
    EXPECT_TRUE(Cleanup::rows(dir.path()).empty());
    writeTranscript(dir, {}, "um hello");
    EXPECT_EQ(Cleanup::rows(dir.path()), (std::vector<Row>{{0, 0, "Hello"}}));
    dir.write("delivered.json", R"({"text": "kept, as stored,"})");
    // Without segments the stored text is one row, word for word. With segments, as below, rows
    // get a capital and the last comma becomes a full stop.
    EXPECT_EQ(Cleanup::rows(dir.path()), (std::vector<Row>{{0, 0, "kept, as stored,"}}));
    writeTranscript(dir, {segment(0, 1, "kept as"), segment(1, 2, " "), segment(2, 3, "stored")}, "kept as stored");
    EXPECT_EQ(Cleanup::rows(dir.path()), (std::vector<Row>{{0, 1, "Kept, as"}, {2, 3, "Stored."}}));
    dir.write("meta.json", R"({"kind": "peer_note"})");
    // For this kind the rows are the heard segments unchanged, and delivered.json is ignored. The
    // blank segment is still left out.
    EXPECT_EQ(Cleanup::rows(dir.path()), (std::vector<Row>{{0, 1, "kept as"}, {2, 3, "stored"}}));
    writeTranscript(dir, {}, "text");
    // Such a capture has rows only from segments: the transcript's own text does not stand in for
    // them.
    EXPECT_TRUE(Cleanup::rows(dir.path()).empty());
}
