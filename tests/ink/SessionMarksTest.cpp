/*
 * SessionMarks::build turns pen strokes, given in screen points and clock seconds, into
 * annotations in video pixels and seconds from the recording's start; the last test covers the
 * rectangles cut around a mark. The tests of build share one geometry, whose time zero is 100, so
 * a stroke at 101 happens 1 s into the recording.
 */
#include "ink/SessionMarks.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

// A 1000 × 500 point screen recorded at the same pixel size; y up, so pixel y = 500 − point y.
const SessionMarks::Geometry screen{{0, 0, 1000, 500}, 1000, 500, 100};

// The pen width is fixed at 4, which the expected boxes below rely on for their padding.
StrokeRecord stroke(std::vector<Point> points, double start, double end)
{
    return {std::move(points),          4, QStringLiteral("#FF0000"), start, end, QStringLiteral("Editor"),
            QStringLiteral("notes.txt")};
}

} // namespace

TEST(SessionMarks, MergesStrokesCloseInTimeAndPlaceOnly)
{
    struct Case {
        const char* name;
        double secondStart;
        double secondX;
        size_t marks;
    } cases[] = {
        {"near, 1.1 s later", 102.1, 130, 1},
        {"near, 1.3 s later", 102.3, 130, 2},
        {"far, at once", 101.0, 900, 2},
    };
    // The first stroke ends at 101, so the gaps are 1.1, 1.3 and 0 s; the last pair stays apart
    // through distance alone.
    for (const Case& c : cases) {
        const auto m =
            SessionMarks::build({stroke({{100, 400}, {120, 380}}, 100, 101),
                                 stroke({{c.secondX, 400}, {c.secondX + 20, 380}}, c.secondStart, c.secondStart + 1)},
                                screen, QStringLiteral("Tolva"), 10, QStringLiteral("t"));
        ASSERT_EQ(m.annotations.size(), c.marks) << c.name;
        if (c.marks == 1) {
            const SessionAnnotation& a = m.annotations.front();
            EXPECT_EQ(a.strokes, 2);
            // Padding is half the pen width plus 2 pixels: 4 on every side.
            EXPECT_EQ(a.bbox, (std::array<int64_t, 4>{96, 96, 58, 28}));
            // The merged mark runs from the first start to the last end, 103.1 − 100. Its box
            // spans x 100 to 150 and y 100 to 120 before padding.
            EXPECT_EQ(a.t, (std::array<double, 2>{0.0, 3.1}));
            EXPECT_EQ(a.crop, QStringLiteral("annotations/a01.png"));
        }
    }
}

TEST(SessionMarks, ComparesOnlyWithTheLastGroup)
{
    // C lies beside A but is compared with B alone.
    const auto m =
        SessionMarks::build({stroke({{100, 400}, {110, 390}}, 100, 100.5), stroke({{800, 100}, {810, 90}}, 101, 101.5),
                             stroke({{112, 400}, {120, 390}}, 102, 102.5)},
                            screen, QString(), 0, QString());
    EXPECT_EQ(m.annotations.size(), 3u);
}

TEST(SessionMarks, KeepsStrokesMostlyOnTheScreen)
{
    const Point in{10, 10}, out{2000, 10};
    const auto count = [&](std::vector<Point> points) {
        return SessionMarks::build({stroke(std::move(points), 100, 101)}, screen, QString(), 0, QString())
            .annotations.size();
    };
    // Half of the points on the screen is enough to keep a stroke; a quarter is not.
    EXPECT_EQ(count({in, in, out, out}), 1u);
    EXPECT_EQ(count({in, out, out, out}), 0u);
    EXPECT_EQ(count({out}), 0u);
}

TEST(SessionMarks, AStrokeBeforeTimeZeroStartsAtZero)
{
    const auto m = SessionMarks::build({stroke({{10, 10}, {20, 20}}, 99.5, 100.257)}, screen, QString(), 0, QString());
    ASSERT_EQ(m.annotations.size(), 1u);
    // 99.5 would be −0.5 and is raised to 0; 0.257 is rounded to hundredths.
    EXPECT_EQ(m.annotations[0].t, (std::array<double, 2>{0.0, 0.26}));
}

TEST(SessionMarks, CropRegionGrowsByTheMarkAndIsAtLeast360)
{
    using R = SessionMarks::PixelRect;
    // Grown by 10 on each side the box is just 30 wide, so 360 applies, centred on 505: 505 − 180
    // = 325.
    EXPECT_EQ(SessionMarks::cropRect({500, 500, 10, 10}, 2000, 2000), (R{325, 325, 360, 360}));
    // Here the longer side, 400, is added all round, and without clipping the frame size of 0
    // takes nothing away.
    EXPECT_EQ(SessionMarks::cropRegion({500, 500, 400, 100}, 0, 0, SessionMarks::Clip::no), (R{100, 100, 1200, 900}));
    // At the frame's edge the clipped region is smaller.
    EXPECT_EQ(SessionMarks::cropRect({0, 0, 10, 10}, 2000, 2000), (R{0, 0, 185, 185}));
}
