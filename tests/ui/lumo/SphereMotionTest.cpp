/*
 * Drives a SphereMotion by hand, with no widget and no timer. start gives the target width and
 * height, what the row does and full or reduced motion; advance then moves the public bodyW and
 * bodyH on by a given time until finished() holds. The tests read sizes and phases straight from
 * those fields, so they can check the way to the target as well as the end. settle puts a motion
 * at rest at a size, for tests that begin from an open body.
 */
#include "ui/lumo/SphereMotion.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolva;

namespace {

using Motion = SphereMotion::Motion;
using Row = SphereMotion::Row;

/// Runs the motion in 120 Hz ticks until it finishes; gives the largest width seen.
double runToEnd(SphereMotion& m, bool atRest, double limit = 3)
{
    // The peak begins at the present width, so a motion that only shrinks gives its start. A
    // motion still running after limit seconds returns as well, so the caller has to check
    // finished().
    double peak = m.bodyW;
    for (double t = 0; t < limit && !m.finished(); t += 1.0 / 120) {
        m.advance(1.0 / 120, atRest);
        peak = std::max(peak, m.bodyW);
    }
    return peak;
}

} // namespace

TEST(SphereMotion, WideningSpringsWithinThreePointsAndSettlesExactly)
{
    SphereMotion m;
    m.start(140, 38, Row::hidden, Motion::full);
    EXPECT_EQ(m.wPhase, SphereMotion::WidthPhase::spring);
    EXPECT_GE(m.openC, 37.232);
    const double peak = runToEnd(m, false);
    EXPECT_GT(peak, 140) << "a little overshoot gives the spring its life";
    EXPECT_LE(peak, 143);
    EXPECT_TRUE(m.finished());
    EXPECT_DOUBLE_EQ(m.bodyW, 140);
    EXPECT_DOUBLE_EQ(m.bodyH, 38);
}

TEST(SphereMotion, ASpringKeepsItsVelocityOnlyWhenAlreadySpringing)
{
    SphereMotion m;
    m.start(140, 38, Row::hidden, Motion::full);
    m.advance(0.05, false);
    const double v = m.bodyWV;
    ASSERT_GT(v, 0);
    // The spring is 0.05 s old here, so the new target of 200 takes over its speed instead of
    // starting from rest.
    m.start(200, 38, Row::fadesIn, Motion::full);
    EXPECT_DOUBLE_EQ(m.bodyWV, v);
    SphereMotion settled;
    settled.settle(140, 38);
    // A speed set while no spring runs must not leak into the next one: start drops it.
    settled.bodyWV = 50;
    settled.start(200, 38, Row::hidden, Motion::full);
    EXPECT_EQ(settled.bodyWV, 0);
}

TEST(SphereMotion, NarrowingEasesWithoutOvershoot)
{
    SphereMotion m;
    m.settle(200, 38);
    m.start(140, 38, Row::hidden, Motion::full);
    double low = 200;
    // Sixty ticks are half a second. The loop does not stop at finished(), so a dip below 140
    // after arriving would show too.
    for (int i = 0; i < 60; ++i) {
        m.advance(1.0 / 120, false);
        low = std::min(low, m.bodyW);
    }
    EXPECT_DOUBLE_EQ(low, 140);
    EXPECT_TRUE(m.finished());
}

TEST(SphereMotion, ClosingSqueezesTheWidthThenTheHeightBouncesBackToACircle)
{
    SphereMotion m;
    m.settle(140, 38);
    m.start(40, 40, Row::hidden, Motion::full);
    EXPECT_TRUE(m.closing());
    m.advance(0.09, true); // half the squeeze: t squared keeps it slow at first
    EXPECT_DOUBLE_EQ(m.bodyH, 38);
    // The squeeze covers 102 points, from 140 to 38; less than 30.6 of them may be gone, so the
    // width is still above 109.4.
    EXPECT_GT(m.bodyW, 140 - (140 - 38) * 0.3);
    double tallest = 0;
    for (int i = 0; i < 240 && !m.finished(); ++i) {
        m.advance(1.0 / 120, true);
        tallest = std::max(tallest, m.bodyH);
        // Once the width has arrived it follows the height, which keeps the bouncing body a
        // circle.
        if (m.wPhase == SphereMotion::WidthPhase::idle) {
            EXPECT_DOUBLE_EQ(m.bodyW, m.bodyH);
        }
    }
    EXPECT_GT(tallest, 40);
    EXPECT_TRUE(m.finished());
    EXPECT_DOUBLE_EQ(m.bodyH, 40);
    EXPECT_DOUBLE_EQ(m.bodyW, 40);
}

TEST(SphereMotion, ReducedMotionEasesEverythingAndNothingBounces)
{
    SphereMotion m;
    m.settle(140, 38);
    m.start(40, 40, Row::hidden, Motion::reduced);
    EXPECT_EQ(m.wPhase, SphereMotion::WidthPhase::ease);
    EXPECT_EQ(m.hPhase, SphereMotion::HeightPhase::ease);
    double tallest = 0;
    for (int i = 0; i < 60; ++i) {
        m.advance(1.0 / 120, true);
        tallest = std::max(tallest, m.bodyH);
    }
    EXPECT_DOUBLE_EQ(tallest, 40);
}

TEST(SphereMotion, TheChooserRowFadesInLateAndHoldsTheMotionOpen)
{
    SphereMotion m;
    m.start(108, 38, Row::fadesIn, Motion::full);
    // Short steps are needed, since one advance counts at most 0.05 s. These add up to 0.2 s and
    // the next eight to 0.28 s, part way through the fade.
    for (int i = 0; i < 20; ++i)
        m.advance(0.01, false);
    EXPECT_EQ(m.rowOpacity(), 0);
    for (int i = 0; i < 8; ++i)
        m.advance(0.01, false);
    EXPECT_GT(m.rowOpacity(), 0);
    EXPECT_LT(m.rowOpacity(), 1);
    EXPECT_FALSE(m.finished());
    for (int i = 0; i < 100 && !m.finished(); ++i)
        m.advance(1.0 / 120, false);
    EXPECT_TRUE(m.finished());
    EXPECT_DOUBLE_EQ(m.rowOpacity(), 1);
}

TEST(SphereMotion, AStallAdvancesByAtMostFiftyMilliseconds)
{
    SphereMotion a, b;
    a.start(140, 38, Row::hidden, Motion::full);
    b.start(140, 38, Row::hidden, Motion::full);
    a.advance(2.0, false);
    b.advance(0.05, false);
    EXPECT_DOUBLE_EQ(a.bodyW, b.bodyW);
}
