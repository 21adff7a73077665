// The pen in the running program on a desktop scaled to 200 %: the toolkit counts two desktop pixels to one of its
// own, the pointer and the window list count desktop pixels.
#include "InkProgram.h"

#include <QImage>

#include <unistd.h>

#include <cmath>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using test::InkInTheProgram;

namespace {

/// The whole screen now, as the person sees it.
QImage screenNow()
{
    const Path shot = Paths::join(QDir::tempPath(), QStringLiteral("tolva-scaled-%1.png").arg(getpid()));
    if (!test::run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}))
        return {};
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
}

/// How many of `points` show a change between two pictures of the screen within a few pixels of them.
int changedAt(const QImage& before, const QImage& after, const std::vector<QPoint>& points)
{
    int changed = 0;
    for (const QPoint& p : points) {
        bool found = false;
        for (int dy = -4; dy <= 4 && !found; ++dy)
            for (int dx = -4; dx <= 4 && !found; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (!before.rect().contains(q) || !after.rect().contains(q))
                    continue;
                const QRgb a = before.pixel(q), b = after.pixel(q);
                found =
                    std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90;
            }
        changed += found ? 1 : 0;
    }
    return changed;
}

std::vector<QPoint> ring(QPoint centre, int rx, int ry)
{
    std::vector<QPoint> points;
    for (int step = 0; step < 40; step += 2) {
        const double angle = step * 2 * M_PI / 40;
        points.emplace_back(int(centre.x() + rx * std::cos(angle)), int(centre.y() + ry * std::sin(angle)));
    }
    return points;
}

} // namespace

TEST_F(InkInTheProgram, OnADesktopScaledTo200PercentAMarkIsDrawnUnderThePointerAndKeepsTheWordsUnderIt)
{
    ASSERT_TRUE(s_app->waitForLog(QStringLiteral("app: the desktop is scaled to 200 %")))
        << "run this test on a desktop scaled twice\n"
        << s_app->log().toStdString();
    const Path note = s_files->write(QStringLiteral("scaled.txt"), "QUARTERLY BUDGET\nInvoices are late\n");
    const Path wav = speech(QStringLiteral("scaled"), QStringLiteral("Please check the budget before Friday."));
    test::Shown editor(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), note});
    const QString editorWindow = test::firstWindow({QStringLiteral("--name"), QStringLiteral("scaled.txt")});
    ASSERT_FALSE(editorWindow.isEmpty());
    // In the lower right of the screen: a point or a still taken in the toolkit's pixels as if they were the
    // desktop's would land in its upper left quarter.
    ASSERT_TRUE(test::placeWindow(editorWindow, QRect(1040, 540, 820, 480), true));
    ASSERT_TRUE(test::waitForFocus(QStringLiteral("scaled.txt"), 20s));
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
    const auto frame = test::windowFrame(editorWindow);
    ASSERT_TRUE(frame);
    // A ring around the first lines of the text, in the desktop's pixels, where the pointer goes.
    const QPoint centre(frame->x() + 320, frame->y() + 125);
    const QRect ringBounds(centre.x() - 290, centre.y() - 80, 580, 160);
    ASSERT_FALSE(ringBounds.intersects(QRect(0, 0, 960, 540)))
        << "the editor stands at " << frame->x() << "," << frame->y() << " " << frame->width() << "x"
        << frame->height();
    int underThePointer = -1;
    const auto capture = takeWithInk(wav, [&] {
        const QImage before = screenNow();
        EXPECT_TRUE(test::drawRing(centre, 290, 80));
        const QImage after = screenNow();
        underThePointer = changedAt(before, after, ring(centre, 290, 80));
        test::screenshot(QStringLiteral("program-ink-scaled"));
    });
    ASSERT_TRUE(capture);
    EXPECT_GE(underThePointer, 16) << "the ink shows where the pointer went, on 20 points of the ring";

    const auto session = finishedSession(*capture);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->annotations.size(), 1u);
    const SessionAnnotation& mark = session->annotations.front();
    EXPECT_EQ(mark.app, QStringLiteral("Mousepad"));
    EXPECT_TRUE(mark.window.contains(QStringLiteral("scaled.txt"))) << mark.window.toStdString();
    const QString seen = mark.text.value_or(QString());
    EXPECT_TRUE(seen.contains(QStringLiteral("BUDGET"), Qt::CaseInsensitive) &&
                seen.contains(QStringLiteral("late"), Qt::CaseInsensitive))
        << seen.toStdString();
    EXPECT_FALSE(mark.said.isEmpty()) << "the words said while drawing belong to the mark";
    EXPECT_EQ(session->recording.width, 1920) << "the stills are of the whole screen, at its pixels";
    test::keepCapture(*capture, QStringLiteral("program-ink-scaled"));
}
