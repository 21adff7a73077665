/*
 * Fixes the text of session.json down to its key order and line breaks, and the rules for reading
 * it back. One sample manifest and its expected text serve most tests: they write it, drop
 * optional values from it, or cut pieces out of the text and decode the rest. The ordered JSON
 * writer beneath it is tested directly for numbers, escapes and the layout of arrays, and the
 * colour strings for their rounding.
 */
#include "records/SessionManifest.h"
#include "records/OrderedJSON.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tolva;
using OrderedJSON::Value;

namespace {

SessionManifest withOneMark()
{
    SessionManifest m;
    m.app = "Tolva 0.1.0";
    m.recording = {"video.mp4", 7.5, 1920, 1080, "2025-03-07T09:15:02Z"};
    SessionAnnotation a;
    a.id = "a01";
    a.t = {1.5, 3};
    a.color = "#FF453A";
    a.bbox = {12, 40, 300, 96};
    a.said = "this button";
    // This sets the optional to an empty string, so the key is written as "". Only reset() leaves
    // the key out.
    a.sentence = QString();
    a.app = "Mousepad";
    // The tab is a real character here; in the expected raw text it is a backslash and a t, while
    // the dash stays unescaped.
    a.window = "notes.txt\t— Mousepad";
    a.crop = "annotations/a01.png";
    a.clean = "annotations/a01-clean.png";
    a.strokes = 2;
    a.windowShot = "annotations/a01-window.jpg";
    a.screen = "annotations/a01-screen.jpg";
    a.size = std::array<int64_t, 2>{1920, 1080};
    m.annotations = {a};
    return m;
}

const char* const oneMarkText = R"({
  "version": 1,
  "app": "Tolva 0.1.0",
  "recording": {
    "video": "video.mp4",
    "duration": 7.5,
    "width": 1920,
    "height": 1080,
    "startedAt": "2025-03-07T09:15:02Z"
  },
  "transcript": "transcript.json",
  "annotations": [
    {
      "id": "a01",
      "t": [1.5, 3],
      "stroke": "freehand",
      "color": "#FF453A",
      "bbox": [12, 40, 300, 96],
      "said": "this button",
      "sentence": "",
      "text": "",
      "app": "Mousepad",
      "window": "notes.txt\t— Mousepad",
      "crop": "annotations/a01.png",
      "clean": "annotations/a01-clean.png",
      "strokes": 2,
      "windowShot": "annotations/a01-window.jpg",
      "screen": "annotations/a01-screen.jpg",
      "size": [1920, 1080]
    }
  ]
})";

} // namespace

TEST(SessionManifest, WritesExactBytesInFixedOrder)
{
    test::TempDir dir;
    ASSERT_TRUE(withOneMark().write(dir.path()));
    EXPECT_EQ(QString::fromUtf8(dir.read("session.json")), QString::fromUtf8(oneMarkText));
    // The file ends at the closing brace, with no newline after it.
    EXPECT_TRUE(dir.read("session.json").endsWith('}'));
}

TEST(SessionManifest, NoMarksIsAnEmptyArrayOnItsKeysLine)
{
    SessionManifest m;
    m.app = "Tolva 0.1.0";
    m.recording.startedAt = "2025-03-07T09:15:02Z";
    EXPECT_TRUE(m.rendered().endsWith("\"transcript\": \"transcript.json\",\n  \"annotations\": []\n}"));
}

TEST(SessionManifest, OptionalKeysAppearOnlyWhenSet)
{
    SessionManifest m = withOneMark();
    SessionAnnotation& a = m.annotations[0];
    a.sentence.reset();
    a.windowShot.reset();
    a.screen.reset();
    a.size.reset();
    const QString text = m.rendered();
    EXPECT_FALSE(text.contains("\"sentence\""));
    // "text" was never set in the sample and is still written, as an empty string, unlike
    // "sentence".
    EXPECT_TRUE(text.contains("\"text\": \"\","));
    // With the later keys gone, "strokes" is the last one and must have no comma after it.
    EXPECT_TRUE(text.contains("\"strokes\": 2\n    }"));
}

TEST(SessionManifest, ReadsBackWhatItWrote)
{
    test::TempDir dir;
    ASSERT_TRUE(withOneMark().write(dir.path()));
    SessionManifest expected = withOneMark();
    expected.annotations[0].text = QString(); // an absent text is written as the empty string
    // QString compares null and empty as equal, so the null sentence of the sample matches the ""
    // that is read back.
    EXPECT_EQ(SessionManifest::read(dir.path()), expected);
}

TEST(SessionManifest, ReadingIsStrictExceptForTheOptionalKeys)
{
    QString lacksClean = QString::fromUtf8(oneMarkText);
    // The whole line goes, comma included, so the text remains valid JSON and the refusal comes
    // from the missing key alone.
    lacksClean.replace("      \"clean\": \"annotations/a01-clean.png\",\n", "");
    EXPECT_FALSE(SessionManifest::decode(lacksClean.toUtf8()));

    QString lacksSize = QString::fromUtf8(oneMarkText);
    // "size" is the last key, so the comma before it has to go too.
    lacksSize.replace(",\n      \"size\": [1920, 1080]", "").replace("      \"sentence\": \"\",\n", "");
    const auto read = SessionManifest::decode(lacksSize.toUtf8());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->annotations[0].size);
    EXPECT_FALSE(read->annotations[0].sentence);

    QString shortBox = QString::fromUtf8(oneMarkText);
    // A box needs all four numbers; two are refused even though they form a valid array.
    shortBox.replace("[12, 40, 300, 96]", "[12, 40]");
    EXPECT_FALSE(SessionManifest::decode(shortBox.toUtf8()));
    EXPECT_FALSE(SessionManifest::decode("[]"));
}

TEST(OrderedJSON, NumbersAndQuoting)
{
    struct Case {
        double value;
        const char* text;
    };
    // Numbers keep at most three decimals, so 12.3456 becomes 12.346 and 1.0004 becomes 1, and
    // large ones get no exponent. A small negative that rounds to nothing keeps its sign as "-0",
    // while an exact negative zero is written "0".
    for (const Case& c :
         {Case{2.25, "2.25"}, Case{1.0004, "1"}, Case{12.3456, "12.346"}, Case{1e15, "1000000000000000"},
          Case{-0.0004, "-0"}, Case{0.0004, "0"}, Case{-0.0, "0"}, Case{-3, "-3"}, Case{100.5, "100.5"}})
        EXPECT_EQ(OrderedJSON::render(Value(c.value)), QString(c.text)) << c.text;
    // Quotes, backslashes and control characters are escaped; the slash and é are not. The slash
    // also ends the \x1b escape in this literal, which would otherwise take in any hex digits that
    // followed.
    EXPECT_EQ(OrderedJSON::render(Value(QStringLiteral("a\tb\x1b/é\"\\"))), QString("\"a\\tb\\u001b/é\\\"\\\\\""));
}

TEST(OrderedJSON, ArraysOfFiveNumbersOrOtherValuesOpenOnTheirOwnLines)
{
    // The four numbers of a bbox stay on one line, but a fifth opens the array. In the next case a
    // single string among the values does the same.
    const Value five = Value::Array{1, 2, 3, 4, 5};
    EXPECT_EQ(OrderedJSON::render(five), QString("[\n  1,\n  2,\n  3,\n  4,\n  5\n]"));
    const Value mixed = Value::Object{{"k", Value::Array{1, "x"}}, {"e", Value::Object{}}};
    EXPECT_EQ(OrderedJSON::render(mixed), QString("{\n  \"k\": [\n    1,\n    \"x\"\n  ],\n  \"e\": {}\n}"));
}

TEST(SessionManifest, ColourHexIsUpperCaseWithoutAlpha)
{
    EXPECT_EQ(hexString(Theme::blue), QString("#0A84FF"));
    EXPECT_EQ(hexString(Theme::red), QString("#FF453A"));
    // Channels are rounded, not cut off: 0.839 * 255 = 213.9 gives D6 and 0.039 * 255 = 9.9 gives
    // 0A. The alpha of 0.2 leaves no trace.
    EXPECT_EQ(hexString(Rgba{1.0, 0.839, 0.039, 0.2}), QString("#FFD60A"));
}
