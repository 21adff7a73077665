/*
 * Checks where the lumo's panel goes, as plain geometry on made-up SphereScreen values; no widget
 * or real display takes part. place turns a wanted anchor and a body width into a panel frame and
 * the anchor that resulted, other functions judge a point against a list of screens, and toStored
 * and fromStored convert between y down and the y-up form of a stored spot.
 */
#include "ui/lumo/SpherePlacement.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::SpherePlacement;

namespace {

SphereScreen screen(QRectF frame, double scale = 1, double dock = 0)
{
    return {frame, frame.adjusted(0, 0, 0, -dock), scale};
}

} // namespace

TEST(SpherePlacement, PanelWidthIsAnEvenNumberOfPixels)
{
    // The panel is the body plus 40 points, rounded up to an even pixel count. 141 gives 181: odd
    // at scale 1, so 182, but 362 pixels at scale 2, so 181 stands.
    EXPECT_DOUBLE_EQ(panelWidth(141, 1), 182);
    EXPECT_DOUBLE_EQ(panelWidth(141, 2), 181);
    EXPECT_DOUBLE_EQ(panelWidth(131, 1), 172) << "171 points round up to an even 172";
    EXPECT_DOUBLE_EQ(panelWidth(140, 1), 180);
    EXPECT_DOUBLE_EQ(panelWidth(140, 2), 180);
}

TEST(SpherePlacement, ThePanelStaysInsideTheVisibleFrame)
{
    const SphereScreen s = screen({0, 0, 1920, 1080}, 1, 40);
    // Dragged against the right and bottom edges: the anchor is the clamped one.
    const Placed placed = place({1915, 1100}, 40, s);
    EXPECT_DOUBLE_EQ(placed.frame.right(), 1920);
    EXPECT_DOUBLE_EQ(placed.frame.bottom(), 1040);
    // A body of 40 has a panel 80 wide, so the anchor stops half of that short of the edge, at
    // 1880.
    EXPECT_DOUBLE_EQ(placed.anchor.x(), 1920 - 40);
    EXPECT_DOUBLE_EQ(placed.anchor.y(), 1020);
    // Wider than the screen: at its left edge.
    const Placed wide = place({500, 500}, 3000, s);
    EXPECT_DOUBLE_EQ(wide.frame.left(), 0);
}

TEST(SpherePlacement, AnchorsAreRoundedToDevicePixels)
{
    // At scale 2 the steps are half points: 100.3 is pixel 200.6, rounded to 201, and 500.75 is
    // 1001.5, rounded to 1002.
    const Placed placed = place({100.3, 500.75}, 40, screen({0, 0, 1920, 1080}, 2));
    EXPECT_DOUBLE_EQ(placed.anchor.x(), 100.5);
    EXPECT_DOUBLE_EQ(placed.anchor.y(), 501);
}

TEST(SpherePlacement, ASavedSpotOffEveryScreenIsRefused)
{
    const std::vector<SphereScreen> screens{screen({0, 0, 1920, 1080}, 1, 40), screen({1920, 0, 1280, 1024})};
    EXPECT_TRUE(acceptedSpot(QPointF(960, 1000), screens));
    EXPECT_TRUE(acceptedSpot(QPointF(2500, 600), screens));
    EXPECT_FALSE(acceptedSpot(QPointF(960, 1060), screens)) << "under the dock";
    EXPECT_FALSE(acceptedSpot(QPointF(5000, 600), screens)) << "a screen that was unplugged";
    // The point itself is on the first screen, but only 10 points from its right edge, too few for
    // the panel.
    EXPECT_FALSE(acceptedSpot(QPointF(1910, 600), screens)) << "straddling two screens";
    EXPECT_FALSE(acceptedSpot(QPointF(qQNaN(), 600), screens));
    EXPECT_FALSE(acceptedSpot(std::nullopt, screens));
}

TEST(SpherePlacement, AHomeOnAnUnpluggedScreenIsOnNoScreen)
{
    std::vector<SphereScreen> screens{screen({0, 0, 1920, 1080}), screen({1920, 0, 1280, 1024})};
    const QPointF home(2500, 600);
    EXPECT_TRUE(onAScreen(home, screens));
    screens.pop_back();
    EXPECT_FALSE(onAScreen(home, screens));
    // screenAt still gives a screen for a point outside them all, as long as the list is not
    // empty.
    const auto fallback = screenAt(QPointF(2500, 600), screens);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(defaultHome(*fallback), QPointF(960, 1056));
    EXPECT_FALSE(screenAt(QPointF(0, 0), {}));
}

TEST(SpherePlacement, StoredSpotsAreUpFromThePrimaryScreensBottomLeft)
{
    const QRectF primary(0, 0, 1920, 1080);
    const Point stored = toStored(QPointF(960, 1056), primary);
    EXPECT_DOUBLE_EQ(stored.x, 960);
    EXPECT_DOUBLE_EQ(stored.y, 24);
    EXPECT_EQ(fromStored(stored, primary), QPointF(960, 1056));
}
