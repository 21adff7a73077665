/*
 * Drives a drawing view directly with screen points and checks the stroke in progress, the ink
 * left on the view and the record in the shared annotation log. A stroke runs from begin through
 * extend to end, and reaches the log when it is recording. The log and the view's clock shift are
 * shared by the whole process, so the fixture resets both after each test.
 */
#include "ink/DrawView.h"
#include "ink/AnnotationLog.h"
#include "records/SessionManifest.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

class DrawViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(400, 300);
        // The screen point (100, 200) is therefore the view's own (0, 0), which is why the points
        // below start from there.
        view.setScreenOrigin({100, 200});
        DrawView::clockShift = [] { return 0.0; };
    }
    void TearDown() override
    {
        // A test that fails half way would otherwise leave the log recording for the next one.
        if (AnnotationLog::shared().isRecording())
            (void)AnnotationLog::shared().end();
        DrawView::clockShift = [] { return 0.0; };
    }

    DrawView view;
};

} // namespace

TEST_F(DrawViewTest, MovesAreSmoothedTinyOnesDroppedAndFastOnesDrawThin)
{
    view.beginStroke({100, 200});
    // The smoothed point goes 55 % of the way: 0.275 pt is under the half point and adds nothing.
    view.extendStroke({100.5, 200});
    ASSERT_EQ(view.currentPoints().size(), 1u);
    EXPECT_DOUBLE_EQ(view.currentPressures()[0], 0.9);

    struct Move {
        double toX;
        double pointX;
        double pressure;
    };
    // Each accepted move closes 35 % of the gap to its target, max(0.3, 1 - distance / 30).
    const double slow = 0.9 + 0.35 * ((1 - 5.5 / 30) - 0.9);
    const double fast = slow + 0.35 * (0.3 - slow);
    // The dropped move left the smoothed point at 0. Going to 10 gives 5.5 and a pressure of about
    // 0.871; going on to 105.5 gives 5.5 + 0.55 × 100 = 60.5. That step of 55 pt hits the floor of
    // 0.3, and the pressure falls to about 0.671.
    const Move moves[] = {{10, 5.5, slow}, {105.5, 60.5, fast}};
    for (const Move& move : moves) {
        view.extendStroke({100 + move.toX, 200});
        EXPECT_NEAR(view.currentPoints().back().x(), move.pointX, 1e-9);
        EXPECT_NEAR(view.currentPressures().back(), move.pressure, 1e-12);
    }
    view.endStroke();
    EXPECT_TRUE(view.hasInk());
    EXPECT_TRUE(view.currentPoints().empty());
}

TEST_F(DrawViewTest, AStrokeThatNeverMovesIsADotAndIsRecordedOnTheTakesClock)
{
    const auto dot = DrawView::segments({{5, 5}}, {0.9}, 6);
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_DOUBLE_EQ(dot[0].width, 0.9 * 6);

    AnnotationLog::shared().begin();
    DrawView::clockShift = [] { return 2.5; };
    // Taken before the stroke, this bounds its start from below. Both bounds lie 2.5 s back, so a
    // record that ignored the shift would end too late.
    const double before = AnnotationLog::now();
    view.beginStroke({130, 240});
    view.endStroke();
    const auto record = AnnotationLog::shared().last();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->points.size(), 1u);
    // The log keeps screen points, not the view's own (30, 40).
    EXPECT_DOUBLE_EQ(record->points[0].x, 130);
    EXPECT_DOUBLE_EQ(record->points[0].y, 240);
    EXPECT_GE(record->start, before - 2.5);
    EXPECT_LE(record->start, record->end);
    EXPECT_LE(record->end, AnnotationLog::now() - 2.5);
    EXPECT_EQ(record->width, Settings::penWidth());
    EXPECT_EQ(record->colorHex, hexString(Settings::penColor()));
}

TEST_F(DrawViewTest, InkOutsideACaptureIsShownButNotRecordedAndAnEmptyUndoLeavesTheLogAlone)
{
    view.beginStroke({110, 210});
    view.endStroke();
    EXPECT_TRUE(view.hasInk());
    EXPECT_FALSE(AnnotationLog::shared().last());

    AnnotationLog::shared().begin();
    DrawView other;
    other.setScreenOrigin({100, 200});
    other.beginStroke({120, 220});
    other.endStroke();
    ASSERT_TRUE(AnnotationLog::shared().last());
    view.clear();
    view.undo(); // nothing left on this view: the other view's mark stays in the log
    EXPECT_TRUE(AnnotationLog::shared().last());
    // Here the view does have a stroke, so undo takes it off the view and out of the log together.
    other.undo();
    EXPECT_FALSE(other.hasInk());
    EXPECT_FALSE(AnnotationLog::shared().last());
}
