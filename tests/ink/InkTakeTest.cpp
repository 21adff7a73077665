/*
 * Builds take folders by hand and feeds capture a fake screen, so that strokes can be followed to
 * finished marks without a desktop. The first group of tests writes an ink.json with matching
 * stills and runs the apply or build step on it, then looks at the manifest, the cut images and
 * what is left of the stills. The second group drives the shared capture object, whose stills
 * finish after the stroke call has returned, and reads back the ink.json it leaves. Those tests
 * therefore wait until no still is pending before they judge the folder, and unhook their fake
 * screen at the end because the capture object outlives them.
 */
#include "ink/InkTake.h"
#include "base/Files.h"
#include "base/Log.h"
#include "ink/InkCapture.h"
#include "platform/ScreenCapture.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

/// A take folder with one stroke per entry and its two stills, each still a grey image of the screen.
struct Folder {
    test::TempDir dir;
    InkFile ink;

    // Adds the stroke to `ink` in memory and writes its stills at once; the ink.json appears only
    // with save(), so a test can still alter a stroke in between. With `window` false the stroke
    // has no window rectangle.
    void addStroke(int serial, double start, std::vector<std::array<double, 2>> points, bool window = true)
    {
        InkFile::Stroke s;
        s.points = std::move(points);
        s.width = 6;
        s.color = QStringLiteral("#FF0000");
        s.start = start;
        s.end = start + 0.5;
        s.app = QStringLiteral("Editor");
        // The serial is padded to three digits: serial 1 gives frames/s001.jpg and
        // frames/s001-clean.jpg.
        s.still = QStringLiteral("frames/s%1.jpg").arg(serial, 3, 10, QLatin1Char('0'));
        s.clean = QStringLiteral("frames/s%1-clean.jpg").arg(serial, 3, 10, QLatin1Char('0'));
        s.display = std::array<double, 4>{0, 0, 1000, 800};
        s.pixels = std::array<int64_t, 2>{1000, 800};
        if (window)
            s.windowRect = std::array<int64_t, 4>{0, 0, 600, 400};
        // Both stills are the same picture, as large as `pixels` says: 1000 by 800, one pixel to
        // each unit of the display.
        QImage image(1000, 800, QImage::Format_RGB32);
        image.fill(Qt::gray);
        (void)dir.makeFolder(QStringLiteral("frames"));
        EXPECT_TRUE(image.save(dir.file(s.still), "JPEG"));
        EXPECT_TRUE(image.save(dir.file(s.clean), "JPEG"));
        ink.strokes.push_back(s);
        // The file's own display and pixels are set anew with each stroke, so they stay at 1000 by
        // 800 even if a test later moves one stroke to another screen.
        ink.display = {0, 0, 1000, 800};
        ink.pixels = {1000, 800};
    }
    void save() { dir.write(QStringLiteral("ink.json"), ink.encode()); }
    [[nodiscard]] Result<int> apply() const
    {
        return InkTake::apply(dir.path(), 0, QStringLiteral("Tolva"), 10, QStringLiteral("2026-01-01T00:00:00Z"));
    }
};

} // namespace

TEST(InkTake, CutsTheMarksImagesAndRemovesTheStills)
{
    Folder f;
    f.addStroke(1, 1.0, {{100, 700}, {150, 650}});
    f.addStroke(2, 5.0, {{800, 100}, {850, 150}}, false);
    f.save();
    // A failure becomes -1, which cannot be mistaken for a count of marks, not even for 0.
    ASSERT_EQ(f.apply().value_or(-1), 2);
    const auto session = SessionManifest::read(f.dir.path());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->recording.video, QString());
    EXPECT_EQ(session->recording.width, 1000);
    ASSERT_EQ(session->annotations.size(), 2u);
    EXPECT_EQ(session->annotations[0].id, QStringLiteral("a01"));
    EXPECT_EQ(session->annotations[0].windowShot, QStringLiteral("annotations/a01-window.jpg"));
    // The second stroke was added without a window rectangle, so its mark gets a crop and a clean
    // crop but no window picture.
    EXPECT_FALSE(session->annotations[1].windowShot.has_value());
    for (const char* name : {"annotations/a01.png", "annotations/a01-clean.png", "annotations/a01-window.jpg",
                             "annotations/a02.png", "annotations/a02-clean.png"})
        EXPECT_TRUE(Files::isFile(f.dir.file(QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(Files::exists(f.dir.file(QStringLiteral("annotations/a02-window.jpg"))));
    EXPECT_FALSE(Files::exists(f.dir.file(QStringLiteral("frames"))));
    // A second run writes the marks again without the stills and keeps the images.
    ASSERT_EQ(f.apply().value_or(-1), 2);
    EXPECT_TRUE(Files::isFile(f.dir.file(QStringLiteral("annotations/a01.png"))));
}

TEST(InkTake, AStillNameThatLeavesTheFolderCountsAsMissing)
{
    Folder f;
    test::TempDir outside;
    QImage secret(1000, 800, QImage::Format_RGB32);
    secret.fill(Qt::red);
    ASSERT_TRUE(secret.save(outside.file(QStringLiteral("secret.jpg")), "JPEG"));
    f.addStroke(1, 1.0, {{100, 700}, {150, 650}});
    // One name climbs out of the take folder by a relative path, the other is absolute; both kinds
    // must be refused.
    f.ink.strokes[0].still =
        QStringLiteral("../") + Paths::lastComponent(outside.path()) + QStringLiteral("/secret.jpg");
    f.ink.strokes[0].clean = outside.file(QStringLiteral("secret.jpg"));
    f.save();
    // The stroke still counts as a mark; it only goes without images.
    ASSERT_EQ(f.apply().value_or(-1), 1);
    EXPECT_FALSE(Files::exists(f.dir.file(QStringLiteral("annotations/a01.png"))));
    EXPECT_FALSE(Files::exists(f.dir.file(QStringLiteral("annotations/a01-clean.png"))));
}

TEST(InkTake, AFailedCropWriteKeepsTheStills)
{
    Folder f;
    f.addStroke(1, 1.0, {{100, 700}, {150, 650}});
    f.save();
    // "annotations" is a file, so no image can be written into it.
    f.dir.write(QStringLiteral("annotations"), "in the way");
    // The mark is counted although its images could not be written. The stills stay, since they
    // are then the only pictures of it.
    ASSERT_EQ(f.apply().value_or(-1), 1);
    EXPECT_TRUE(Files::isFile(f.dir.file(QStringLiteral("frames/s001.jpg"))));
    // The log writes its lines on its own queue.
    Log::flush();
    // Without a log file there is nothing to read, and the check passes.
    EXPECT_TRUE(Log::path().isEmpty() ||
                Files::read(Log::path()).value_or(QByteArray()).contains("ink: could not write"));
}

TEST(InkTake, NoUsableInkWritesNothing)
{
    Folder f;
    // No ink.json has been saved yet: that is zero marks and not a failure. The broken file below
    // must give the same answer.
    EXPECT_EQ(f.apply().value_or(-1), 0);
    f.dir.write(QStringLiteral("ink.json"), "{broken");
    EXPECT_EQ(f.apply().value_or(-1), 0);
    EXPECT_FALSE(Files::exists(f.dir.file(QStringLiteral("session.json"))));
}

TEST(InkTake, MarksOfTwoScreensInterleaveByTime)
{
    Folder f;
    f.addStroke(1, 1.0, {{100, 700}, {150, 650}});
    f.addStroke(2, 3.0, {{1100, 300}, {1150, 250}});
    f.addStroke(3, 5.0, {{200, 300}, {250, 250}});
    // The second stroke moves to a screen of 500 by 400 to the right of the first: its x of 1100
    // to 1150 lies within 1000 to 1500.
    f.ink.strokes[1].display = std::array<double, 4>{1000, 0, 500, 400};
    f.ink.strokes[1].windowRect.reset();
    f.ink.strokes[1].pixels = std::array<int64_t, 2>{500, 400};
    f.save();
    const auto built = InkTake::build(*InkTake::read(f.dir.path()), 0, QString(), 0, QString());
    ASSERT_TRUE(built);
    const auto& marks = built->manifest.annotations;
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].id, QStringLiteral("a02"));
    // A mark carries its own size only where its screen differs from the recording's 1000 by 800;
    // the first mark leaves it out.
    EXPECT_EQ(marks[1].size, (std::array<int64_t, 2>{500, 400}));
    EXPECT_FALSE(marks[0].size.has_value());
    EXPECT_EQ(built->manifest.recording.width, 1000);
}

namespace {

/// Stills on demand: each call takes the next answer, so a test decides which stroke's stills fail.
class ScriptedScreen final : public ScreenCapture {
public:
    // One answer per call of stills(), in order; calls beyond the end are refused.
    std::vector<bool> answers;
    [[nodiscard]] bool permitted() const override { return true; }
    [[nodiscard]] bool compositing() const override { return true; }
    [[nodiscard]] std::optional<std::vector<ScreenWindow>> onScreen() override
    {
        ScreenWindow w;
        w.id = w.client = 5;
        // The window fills the whole screen, so the strokes made by at() lie inside it.
        w.frame = {0, 0, 1000, 800};
        w.app = QStringLiteral("Editor");
        return std::vector<ScreenWindow>{w};
    }
    [[nodiscard]] Result<InkStills> stills(const Rect&, int width, int height, const std::vector<uint32_t>&,
                                           const std::vector<uint32_t>&) override
    {
        const bool ok = m_calls < answers.size() && answers[m_calls];
        ++m_calls;
        if (!ok)
            return failure({QStringLiteral("test"), 1, QStringLiteral("refused")});
        InkStills s;
        s.clean = QImage(width, height, QImage::Format_RGB32);
        s.clean.fill(Qt::white);
        s.withInk = s.clean;
        s.shown = {{0, 0, 1000, 800}};
        return s;
    }

private:
    size_t m_calls = 0;
};

// A short stroke that ends 0.3 after its start, with both still names left empty: at(10) runs from
// 10 to 10.3.
StrokeRecord at(double start)
{
    return {{{100, 100}, {120, 130}}, 6, QStringLiteral("#FF0000"), start, start + 0.3, QString(), QString()};
}

} // namespace

TEST(InkCapture, TakesBackExactlyTheStrokeNamedEvenWhenALaterStillFailed)
{
    test::TempDir take;
    ScriptedScreen screen;
    screen.answers = {true, false};
    InkCapture& capture = InkCapture::shared();
    capture.setScreenCapture(&screen);
    capture.screens = [] { return std::vector<InkScreen>{{{0, 0, 1000, 800}, 1, 1}}; };
    capture.begin();
    const auto good = capture.strokeEnded(at(10), take.path());
    // The first still has to be done before the second stroke ends, so that the answers true and
    // false go to the strokes in that order.
    ASSERT_TRUE(test::waitUntil([&] { return capture.pendingStills() == 0; }));
    const auto failed = capture.strokeEnded(at(20), take.path());
    ASSERT_TRUE(good && failed);
    // The failed stroke uses up a serial though it is never listed, so serials and places in the
    // list drift apart; taking back must go by the serial.
    EXPECT_EQ(failed->serial, 2);
    ASSERT_TRUE(test::waitUntil([&] { return capture.pendingStills() == 0; }));
    ASSERT_EQ(InkTake::read(take.path())->strokes.size(), 1u);

    // Taking back the failed stroke leaves the good one alone.
    capture.takeBack(*failed);
    ASSERT_TRUE(InkTake::read(take.path()));
    EXPECT_EQ(InkTake::read(take.path())->strokes.size(), 1u);
    capture.takeBack(*good);
    EXPECT_FALSE(InkTake::read(take.path())) << "a take without strokes has no ink.json";
    EXPECT_FALSE(Files::exists(take.file(QStringLiteral("frames/s001.jpg"))));
    // The shared capture holds a pointer to the local `screen`, which must be cleared before the
    // test returns.
    capture.setScreenCapture(nullptr);
    capture.screens = {};
}

TEST(InkCapture, AStrokeTakenBackWhileItsStillsAreTakenIsNeverListed)
{
    test::TempDir take;
    ScriptedScreen screen;
    screen.answers = {true};
    InkCapture& capture = InkCapture::shared();
    capture.setScreenCapture(&screen);
    capture.screens = [] { return std::vector<InkScreen>{{{0, 0, 1000, 800}, 1, 1}}; };
    capture.begin();
    const auto id = capture.strokeEnded(at(10), take.path());
    ASSERT_TRUE(id);
    capture.takeBack(*id); // before the still comes back to the main thread
    bool idle = false;
    // The first function runs the continuation right where the result arrives; it sets `idle`,
    // which the wait below watches.
    capture.waitUntilIdle(take.path()).then([](auto f) { f(); }, [&](bool) { idle = true; });
    ASSERT_TRUE(test::waitUntil([&] { return idle; }));
    // Only once the capture is idle does a missing file prove anything: earlier it might simply
    // not have been written yet.
    EXPECT_FALSE(Files::exists(take.file(QStringLiteral("ink.json"))));
    EXPECT_FALSE(Files::exists(take.file(QStringLiteral("frames/s001.jpg"))));
    EXPECT_FALSE(capture.hasMarks(take.path()));
    capture.setScreenCapture(nullptr);
    capture.screens = {};
}
