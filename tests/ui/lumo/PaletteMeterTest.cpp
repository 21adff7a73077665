/*
 * Feeds levels and frame times to a PaletteMeter by hand and reads what it would show. Pushes
 * between two ticks are reduced to their loudest, and each tick then shows a rise at once or a
 * fall by exponential decay.
 */
#include "ui/lumo/PaletteMeter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolva;

TEST(PaletteMeter, ShowsTheLoudestLevelAtOnceAndFallsSmoothly)
{
    PaletteMeter meter;
    std::vector<float> shown;
    meter.onLevel = [&](float level) { shown.push_back(level); };
    meter.tick(0);
    meter.push(0.3f, 0.001);
    meter.push(0.8f, 0.002);
    meter.push(0.5f, 0.003);
    meter.tick(1.0 / 60);
    EXPECT_FLOAT_EQ(shown.back(), 0.8f);
    meter.push(0.0f, 0.02);
    meter.tick(2.0 / 60);
    // One frame of 1/60 s with a time constant of 0.16 s leaves about 90%: 0.8 falls to roughly
    // 0.72.
    EXPECT_NEAR(shown.back(), 0.8f * std::exp(-1.0f / 60 / 0.16f), 1e-5);
}

TEST(PaletteMeter, TinyLevelsReadZeroAndAStalledMicrophoneDrains)
{
    PaletteMeter meter(0.16f);
    meter.tick(0);
    meter.push(0.015f, 0);
    meter.tick(0.016);
    EXPECT_EQ(meter.displayed(), 0);

    meter.push(0.9f, 0.02);
    meter.tick(0.03);
    EXPECT_FLOAT_EQ(meter.displayed(), 0.9f);
    double t = 0.03;
    while (t < 0.5) {
        t += 1.0 / 60;
        meter.tick(t);
    }
    // The last push was at 0.02 and t is now about 0.51, so nearly half a second without buffers
    // changes nothing.
    EXPECT_FLOAT_EQ(meter.displayed(), 0.9f) << "the last level holds while buffers may still come";
    for (int i = 0; i < 120; ++i) {
        t += 1.0 / 60;
        meter.tick(t);
    }
    EXPECT_EQ(meter.displayed(), 0);
}

TEST(PaletteMeter, StopReportsZeroAtOnceAndRunsNoTimer)
{
    PaletteMeter meter(0.16f);
    float last = -1;
    meter.onLevel = [&](float level) { last = level; };
    meter.start();
    meter.start();
    EXPECT_TRUE(meter.running());
    meter.push(0.7f, 0);
    meter.tick(0.01);
    EXPECT_FLOAT_EQ(last, 0.7f);
    meter.stop();
    // The zero arrives through onLevel without another tick.
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(meter.running());
}
