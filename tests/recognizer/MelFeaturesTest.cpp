/*
 * Checks the features against fixed reference numbers, against the normalisation rule itself and
 * at the edges of the frame count. The first two tests feed the same generated signal, so their
 * input is identical on each run. The output is one flat array, frame after frame, so a band at a
 * given time sits at t * bands + band.
 */
#include "recognizer/MelFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

using tolva::recognizer::MelFeatures;

namespace {

// Two tones and a little deterministic noise, 0.1 s of it.
std::vector<float> testSignal()
{
    std::vector<float> x(1600);
    for (int n = 0; n < 1600; ++n)
        x[n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * n / 16000) +
                                  0.25 * std::sin(2 * std::numbers::pi * 1234.5 * n / 16000 + 0.3) +
                                  0.1 * (((n * 7919) % 1000) / 1000.0 - 0.5));
    return x;
}

} // namespace

// Reference values computed separately, with a direct DFT and the mel filters written out from
// their definition (Slaney scale, area-normalised), for the same signal.
TEST(MelFeatures, MatchesAnIndependentReference)
{
    // Keyed by band, each column holding that band's value at frames 0 to 9. The 1600 samples make
    // ten frames, one for each 160 samples.
    const std::map<int, std::vector<float>> expected{
        {0, {2.33854f, 0.57464f, 0.05970f, -0.09458f, -0.26532f, -0.74162f, -0.88140f, -0.96546f, -0.66753f, 0.64303f}},
        {7,
         {2.64249f, 0.38278f, -0.21362f, -0.63492f, -0.36151f, -0.64932f, -0.67384f, -0.48229f, -0.30727f, 0.29750f}},
        {31, {1.74883f, 0.46676f, 0.07488f, -1.75097f, -0.08138f, -1.00195f, -0.11031f, -0.62828f, 0.18711f, 1.09531f}},
        {64, {2.32938f, 0.52001f, -1.00717f, 0.17155f, -1.01316f, 0.17008f, -1.00316f, 0.16757f, -0.40595f, 0.07086f}},
        {100,
         {1.93417f, -0.73419f, 0.59814f, -1.10697f, 0.59519f, -1.08179f, 0.59211f, -1.05595f, 0.36726f, -0.10797f}},
        {127, {-2.64006f, 0.69498f, -0.18721f, 0.64314f, -0.18237f, 0.64088f, -0.17732f, 0.63851f, 0.12348f, 0.44597f}},
    };
    const MelFeatures features;
    int frames = 0;
    const auto out = features.compute(testSignal(), &frames);
    ASSERT_EQ(frames, 10);
    ASSERT_EQ(out.size(), 10u * MelFeatures::bands);
    for (const auto& [band, column] : expected)
        for (int t = 0; t < frames; ++t)
            EXPECT_NEAR(out[t * MelFeatures::bands + band], column[t], 2e-3) << "band " << band << " frame " << t;
}

TEST(MelFeatures, EveryBandIsNormalisedOverTheWindow)
{
    const MelFeatures features;
    int frames = 0;
    const auto out = features.compute(testSignal(), &frames);
    for (int b = 0; b < MelFeatures::bands; ++b) {
        double sum = 0, squares = 0;
        for (int t = 0; t < frames; ++t)
            sum += out[t * MelFeatures::bands + b];
        for (int t = 0; t < frames; ++t)
            squares += std::pow(out[t * MelFeatures::bands + b] - sum / frames, 2);
        EXPECT_NEAR(sum / frames, 0.0, 1e-4);
        // Dividing by frames - 1 matches the sample deviation; with ten frames, dividing by ten
        // would give about 0.949 and fail.
        EXPECT_NEAR(std::sqrt(squares / (frames - 1)), 1.0, 1e-3);
    }
}

TEST(MelFeatures, CountsWholeHopsAndNeedsTwoFrames)
{
    const MelFeatures features;
    int frames = -1;
    // 319 samples hold one whole hop of 160, one sample short of the two frames needed. Starting
    // frames at -1 shows that compute writes the 0 even when it returns nothing.
    EXPECT_TRUE(features.compute(std::vector<float>(319, 0.1f), &frames).empty());
    EXPECT_EQ(frames, 0);
    // The 159 samples past the hundredth hop don't complete another, so the count stays at 100.
    const auto out = features.compute(std::vector<float>(16000 + 159, 0.0f), &frames);
    EXPECT_EQ(frames, 100);
    for (float v : out) // silence gives the floor everywhere, which normalises to zero, not NaN
        ASSERT_FALSE(std::isnan(v));
}
