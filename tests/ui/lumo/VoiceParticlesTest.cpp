/*
 * Checks the numbers behind the dots without drawing any: the generated tables, the level of each
 * of the 24 strings over time, and the functions that move a single dot for the pointer or for
 * flying in. ParticleField comes last, as it joins these to a clock, a kind and a tick rate. Time
 * is passed in by hand, so results are exact enough to compare with closed formulas.
 */
#include "ui/lumo/VoiceParticles.h"
#include "ui/lumo/ParticleField.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tolva;
using namespace tolva::VoiceParticles;

TEST(VoiceParticles, TablesComeFromTheSeededGenerators)
{
    ASSERT_EQ(all().size(), 230u);
    ASSERT_EQ(voices().size(), 24u);
    ASSERT_EQ(arrivals().size(), 150u);
    EXPECT_NEAR(all()[0].x, 13.00802985, 1e-8);
    EXPECT_EQ(all()[0].string, 0);
    const Voice& v = voices()[0];
    EXPECT_NEAR(v.freq, 0.5500211, 1e-7);
    EXPECT_NEAR(v.phase, 2.4793557, 1e-7);
    EXPECT_NEAR(v.gain, 0.7213900, 1e-7);
    EXPECT_NEAR(v.release, 0.2127090, 1e-7);
    for (const Grain& g : all()) {
        EXPECT_GE(g.string, 0);
        EXPECT_LE(g.string, 23);
        // The 24 strings are evenly spaced from 14 for string 0 to 126 for string 23.
        EXPECT_DOUBLE_EQ(g.stringX, g.string * 4.869565217391305 + 14);
    }
}

TEST(VoiceParticles, TheSweepStartsAtTheLeftEdgeAndTravels)
{
    const Levels start = sweepTargets(0);
    EXPECT_DOUBLE_EQ(start[0], 0.03125);
    for (size_t i = 1; i < start.size(); ++i)
        EXPECT_EQ(start[i], 0) << i;
    // At 0.65 the sweep stands exactly on string 12, so its two neighbours are equal.
    const Levels middle = sweepTargets(0.65);
    EXPECT_NEAR(middle[12], 0.5, 1e-12);
    EXPECT_NEAR(middle[11], 0.1875, 1e-12);
    EXPECT_NEAR(middle[13], 0.1875, 1e-12);
}

TEST(VoiceParticles, StringsRiseFastFallOnTheirOwnTimeAndReachZero)
{
    Levels levels{};
    // 200 steps are 3.3 s at full level, long enough to reach the target. The sine makes the
    // middle strings highest: about 0.998 of the gain for string 11, but 0.065 for string 0.
    for (int i = 0; i < 200; ++i)
        step(levels, 1.0 / 60, 1.0);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], voices()[i].gain * std::sin((i + 0.5) * M_PI / 24), 1e-9) << i;
    // Falling: one step of each string's own release, and exactly zero once below the floor.
    Levels falling{};
    falling[5] = 0.5;
    step(falling, 0.1, 0.0);
    EXPECT_NEAR(falling[5], 0.5 * std::exp(-0.1 / voices()[5].release), 1e-12);
    // An exponential fall alone would only creep towards zero, so this loop ends through the floor
    // in step.
    for (int i = 0; i < 400 && falling[5] > 0; ++i)
        step(falling, 1.0 / 60, 0.0);
    EXPECT_EQ(falling[5], 0);
}

TEST(VoiceParticles, APointerOnADotPushesItStraightUp)
{
    const Dot d{20, 20, 0.3, 0.5};
    // With the pointer exactly on the dot there is no direction to push in; up is the fixed
    // choice, here by 5 points.
    const Dot pushed = touched(d, {20, 20}, 1.0, 20);
    EXPECT_DOUBLE_EQ(pushed.x, 20);
    EXPECT_DOUBLE_EQ(pushed.y, 15);
    EXPECT_DOUBLE_EQ(pushed.radius, 0.55);
    EXPECT_DOUBLE_EQ(pushed.alpha, 1.0);
    // Out of reach nothing changes; a dot pushed past the rim is held on it.
    const Dot far = touched(d, {40, 40}, 1.0, 20);
    EXPECT_DOUBLE_EQ(far.y, d.y);
    // This dot is 17 from the centre at (20, 20) and the push would carry it past 18, where it is
    // held.
    const Dot rim = touched(Dot{20, 3, 0.3, 0.5}, {20, 5}, 1.0, 20);
    EXPECT_NEAR(std::hypot(rim.x - 20, rim.y - 20), 18, 1e-9);
}

TEST(VoiceParticles, FlyingInEndsWithEveryDotHome)
{
    const Dot home{30, 12, 0.3, 0.5};
    for (int i = 0; i < restCount; ++i) {
        // Progress 0 puts each dot on a circle of radius 100 round the centre, progress 1 on its
        // own place.
        const Dot atStart = arriving(home, i, 0, {20, 20}, 100);
        EXPECT_NEAR(std::hypot(atStart.x - 20, atStart.y - 20), 100, 1e-9);
        const Dot atEnd = arriving(home, i, 1, {20, 20}, 100);
        EXPECT_DOUBLE_EQ(atEnd.x, home.x);
        EXPECT_DOUBLE_EQ(atEnd.y, home.y);
    }
}

TEST(ParticleField, TicksSlowlyAtRestFastWhenMovingAndClampsStalls)
{
    ParticleField field;
    EXPECT_EQ(field.tickRate(), 20);
    field.kind = ParticleField::Kind::chooser;
    EXPECT_EQ(field.tickRate(), 12);
    field.kind = ParticleField::Kind::speak;
    EXPECT_EQ(field.tickRate(), 60);
    field.advance(2.0);
    EXPECT_DOUBLE_EQ(field.clock, 0.05);
    EXPECT_NEAR(field.mixW, 0.35, 1e-12);
    // The kind is rest again, but mixW is still 0.35 from the one advance, and that keeps the fast
    // rate.
    field.kind = ParticleField::Kind::rest;
    EXPECT_EQ(field.tickRate(), 60) << "the strings are still folding back into the sphere";
    ParticleField::Pointer over{true, {20, 10}};
    ParticleField resting;
    resting.advance(0.02, over);
    EXPECT_TRUE(resting.pointerInside);
    EXPECT_GT(resting.touch, 0);
    EXPECT_EQ(resting.tickRate(), 60);
}
