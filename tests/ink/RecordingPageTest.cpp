/*
 * Each test writes a capture folder as JSON into a temporary directory, has RecordingPage::render
 * turn it into HTML, and searches the returned text for exact fragments. RecordingPage::write is
 * called for its success and, where no page can be made, to see that an existing index.html stays.
 * No state passes between tests or cases, since each builds its own folder first.
 */
#include "ink/RecordingPage.h"
#include "support/TempDir.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// `crop` is spliced into the JSON as it stands, so it must hold no quote or backslash. The picture
// it names is not created here; a test that wants one on disk writes it itself.
void writeCapture(const test::TempDir& dir, const char* crop)
{
    dir.write(QStringLiteral("session.json"), QByteArray(R"({"version":1,"app":"Tolva","transcript":"transcript.json",
        "recording":{"video":"","duration":75.4,"width":1920,"height":1080,"startedAt":"2025-03-07T09:15:00Z"},
        "annotations":[{"id":"a01","t":[2.5,3],"crop":")") +
                                                  crop + R"(","text":"if (a < b) {",
          "app":"Mousepad","window":"<script>alert(1)</script>"}]})");
    dir.write(QStringLiteral("meta.json"), R"({"transcript":"done","app":"Tolva"})");
    dir.write(
        QStringLiteral("transcript.json"),
        R"({"version":1,"engine":"e","locale":"en","duration":5,"text":"x","segments":[{"start":0,"end":2,"text":"Look at <b>this</b> & that"},
                 {"start":4,"end":5,"text":"then"}],"words":[]})");
    // The rows are the delivered words laid over the heard segments: each row reads as a sentence ("Then").
    dir.write(QStringLiteral("delivered.json"), R"({"text":"Look at <b>this</b> & that then"})");
}

} // namespace

TEST(RecordingPage, MarkupFromTheFolderStaysText)
{
    test::TempDir dir;
    writeCapture(dir, "annotations/a01.png");
    dir.write(QStringLiteral("annotations/a01.png"), "png");
    const auto page = RecordingPage::render(dir.path());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->contains(QStringLiteral("<script>alert")));
    // The escaped form must be present too: its absence would mean the window title had been
    // dropped rather than turned into text.
    EXPECT_TRUE(page->contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(page->contains(QStringLiteral("Look at &lt;b&gt;this&lt;/b&gt; &amp; that")));
    EXPECT_TRUE(page->contains(QStringLiteral("if (a &lt; b) {")));
    // 75.4 s rounds to 75 s, which is 1 minute 15.
    EXPECT_TRUE(page->contains(QStringLiteral("<span class=\"chip\">1:15</span>")));
    EXPECT_TRUE(page->contains(QStringLiteral("<img src=\"annotations/a01.png\"")));
    // The mark sits after the row during which it began, before the next one.
    EXPECT_LT(page->indexOf(QStringLiteral("id=\"a01\" data-t=\"2.5\"")), page->indexOf(QStringLiteral(">Then<")));
    // A missing id would give index -1 and still pass the comparison above, so this one also
    // proves that the mark is on the page. Its start, 2.5 s, lies in the gap between the first
    // row's end at 2 s and the next row's start at 4 s.
    EXPECT_GT(page->indexOf(QStringLiteral("id=\"a01\"")), page->indexOf(QStringLiteral("Look at")));
    EXPECT_TRUE(RecordingPage::write(dir.path()));
}

TEST(RecordingPage, ACropOutsideTheFolderIsLeftOut)
{
    test::TempDir dir;
    writeCapture(dir, "../../etc/passwd");
    const auto page = RecordingPage::render(dir.path());
    // A crop path that climbs out of the folder costs the page that picture, not the whole
    // rendering.
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->contains(QStringLiteral("passwd")));
}

TEST(RecordingPage, ClockAndDate)
{
    EXPECT_EQ(RecordingPage::clock(0.4), QStringLiteral("0:00"));
    EXPECT_EQ(RecordingPage::clock(65), QStringLiteral("1:05"));
    // Minutes do not roll over into hours: 4503 s is 75 × 60 + 3.
    EXPECT_EQ(RecordingPage::clock(4503), QStringLiteral("75:03"));
    EXPECT_EQ(RecordingPage::formatDate(QStringLiteral("not a date")), QStringLiteral("not a date"));
    EXPECT_FALSE(RecordingPage::render(QStringLiteral("/nonexistent")));
}

TEST(RecordingPage, AnotherProgramsValuesAreShownAsWritten)
{
    // A time without a zone, or without seconds, is not a whole internet date: it is shown as written. A value
    // of the wrong type in the recording gives way to meta's.
    struct Case {
        const char* recording; // the "recording" object's keys after "video"
        const char* meta;
        // Matched as the beginning of the title, so whatever follows the date there is free to
        // change.
        const char* title;
        const char* app;
    };
    // None of these sessions has an "app" of its own, so the name comes from meta. An empty name
    // there is shown as empty, while a meta without the key gives "Tolva". In the last case
    // startedAt is a number, so meta's "yesterday" takes its place.
    const Case cases[] = {
        {R"("duration":"long","startedAt":"2025-03-07T09:15:00")", R"("app":"Other","duration":65)",
         "2025-03-07T09:15:00", "Other"},
        {R"("duration":5,"startedAt":"2025-03-07T09:15Z")", R"("app":"")", "2025-03-07T09:15Z", ""},
        {R"("duration":5,"startedAt":7)", R"("startedAt":"yesterday")", "yesterday", "Tolva"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test::TempDir dir;
        // The case's keys follow a comma already written here, so `recording` must hold at least
        // one key and must not begin with a comma.
        dir.write(QStringLiteral("session.json"),
                  QByteArray(R"({"version":1,"transcript":"transcript.json","recording":{"video":"",)") + c.recording +
                      R"(},"annotations":[]})");
        dir.write(QStringLiteral("meta.json"), QByteArray("{") + c.meta + "}");
        const auto page = RecordingPage::render(dir.path());
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->contains(QStringLiteral("<title>") + QString::fromUtf8(c.title))) << page->toStdString();
        EXPECT_TRUE(page->contains(QStringLiteral("Made with ") + QString::fromUtf8(c.app) + QStringLiteral("</span>")))
            << page->toStdString();
    }
}

TEST(RecordingPage, ChipsStripAndEmptyNotes)
{
    // 59.5 s rounds up, halves away from zero, to 1:00.
    struct Case {
        const char* name;
        bool video;
        // Stay below 10: the ids and file names below put a fixed 0 before the number.
        int marks;
        const char* meta;
        // The complete list in page order; an extra, missing or moved chip fails the case.
        QStringList chips;
        // Among these cases the strip appears just where there is both a video and a mark.
        bool strip;
        const char* note; // the note of an empty take, or none
    };
    // "ink":false in meta keeps the first chip at "Voice" even with two marks, which are still
    // counted. A transcript that is "off" gets no chip, whereas "failed" and "unsupported" both
    // read "No transcript". The empty note shows up in the two cases without marks; "voice and
    // ink" has no transcript either, but its mark fills the page.
    const Case cases[] = {
        {"voice",
         false,
         0,
         R"("transcript":"pending")",
         {"1:00", "Voice", "Transcribing"},
         false,
         "Still writing the transcript. Reload in a minute."},
        {"voice and ink",
         false,
         1,
         R"("transcript":"failed")",
         {"1:00", "Voice and ink", "1 mark", "No transcript"},
         false,
         nullptr},
        {"ink flag off", false, 2, R"("transcript":"off","ink":false)", {"1:00", "Voice", "2 marks"}, false, nullptr},
        {"screen",
         true,
         3,
         R"("transcript":"done")",
         {"1:00", "Screen 1280×720", "3 marks", "Transcript"},
         true,
         nullptr},
        {"screen without marks",
         true,
         0,
         R"("transcript":"unsupported")",
         {"1:00", "Screen 1280×720", "No transcript"},
         false,
         "No transcript."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        QStringList marks;
        for (int i = 1; i <= c.marks; ++i) {
            const QString crop = QStringLiteral("annotations/a0%1.png").arg(i);
            dir.write(crop, "png");
            // Mark i runs from i to i + 1 seconds. The first arg() fills both places marked %1,
            // the id and the start time.
            marks << QStringLiteral(R"({"id":"a0%1","t":[%1,%2],"crop":"%3"})").arg(i).arg(i + 1).arg(crop);
        }
        if (c.video)
            dir.write(QStringLiteral("video.mp4"), "video");
        dir.write(QStringLiteral("session.json"),
                  QStringLiteral(R"({"recording":{"video":"%1","duration":59.5,"width":1280,"height":720,
                      "startedAt":"x"},"annotations":[%2]})")
                      .arg(c.video ? QStringLiteral("video.mp4") : QString(), marks.join(u','))
                      .toUtf8());
        dir.write(QStringLiteral("meta.json"), QByteArray("{") + c.meta + "}");
        const auto page = RecordingPage::render(dir.path());
        ASSERT_TRUE(page);
        QStringList chips;
        // The capture stops at the next tag, so this finds chips holding plain text and nothing
        // nested.
        static const QRegularExpression chip(QStringLiteral("<span class=\"chip\">([^<]*)</span>"));
        for (auto match = chip.globalMatch(*page); match.hasNext();)
            chips << match.next().captured(1);
        EXPECT_EQ(chips, c.chips);
        EXPECT_EQ(page->contains(QStringLiteral("<section class=\"marks\">")), c.strip);
        if (c.note)
            EXPECT_TRUE(page->contains(QStringLiteral("<p class=\"empty\">") + QString::fromUtf8(c.note)));
        else
            EXPECT_FALSE(page->contains(QStringLiteral("<p class=\"empty\">")));
    }
    // A folder whose session has no recording gets no page, and an older one is left as it was.
    test::TempDir dir;
    dir.write(QStringLiteral("session.json"), R"({"annotations":[]})");
    dir.write(QStringLiteral("index.html"), "older");
    EXPECT_FALSE(RecordingPage::render(dir.path()));
    // The failure has to come before index.html is opened for writing, or the older page would be
    // lost.
    EXPECT_FALSE(RecordingPage::write(dir.path()));
    EXPECT_EQ(dir.read(QStringLiteral("index.html")), QByteArray("older"));
}
