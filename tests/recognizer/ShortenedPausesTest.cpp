#include "recognizer/ShortenedPauses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using tolva::recognizer::ShortenedPauses;

namespace {

constexpr double rate = ShortenedPauses::rate;

enum class Sound { voice, zeros, faint, soft };

struct Stretch {
    Sound sound;
    double seconds;
};

/// The stretches one after the other: a voice is loud noise, never the same twice, "faint" the noise that pads every
/// window, "soft" a murmur ten times louder than quiet is, which is still heard.
std::vector<float> audioOf(const std::vector<Stretch>& stretches)
{
    std::vector<float> out;
    std::uint32_t seed = 1;
    for (const auto& [sound, seconds] : stretches)
        for (auto n = static_cast<std::size_t>(std::lround(seconds * rate)); n > 0; --n) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            switch (sound) {
            case Sound::voice: out.push_back(noise * 0.6f); break;
            case Sound::zeros: out.push_back(0.0f); break;
            case Sound::faint: out.push_back(noise * 2e-4f); break;
            case Sound::soft: out.push_back(noise * 2e-2f); break;
            }
        }
    return out;
}

} // namespace

TEST(ShortenedPauses, LongSilenceIsShortenedAndTimesComeBackToTheOriginal)
{
    struct Case {
        const char* what;
        std::vector<Stretch> stretches;
        double shortenedSeconds;
    };
    const Case cases[] = {
        {"speech alone", {{Sound::voice, 1.0}}, 1.0},
        {"a hesitation of digital silence", {{Sound::voice, 1.0}, {Sound::zeros, 2.0}, {Sound::voice, 1.0}}, 2.3},
        {"faint noise between readings",
         {{Sound::faint, 0.25}, {Sound::voice, 1.0}, {Sound::faint, 0.5}, {Sound::voice, 0.5}, {Sound::faint, 0.25}},
         1.5 + 0.25 + 0.3 + 0.25},
        {"silence at both ends", {{Sound::zeros, 1.5}, {Sound::voice, 1.0}, {Sound::zeros, 3.0}}, 1.6},
        {"a pause as long as is kept", {{Sound::voice, 1.0}, {Sound::zeros, 0.3}, {Sound::voice, 1.0}}, 2.3},
        {"a murmur is heard", {{Sound::voice, 1.0}, {Sound::soft, 2.0}, {Sound::voice, 1.0}}, 4.0},
        {"nothing but silence", {{Sound::zeros, 5.0}}, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto audio = audioOf(c.stretches);
        const ShortenedPauses shortened(audio);
        EXPECT_NEAR(shortened.samples().size() / rate, c.shortenedSeconds, 0.011);
        EXPECT_EQ(shortened.shortened(), shortened.samples().size() != audio.size());
        // Every voiced stretch is in the shortened audio unchanged, and its two ends map back to where it was.
        double at = 0.0;
        for (const auto& [sound, seconds] : c.stretches) {
            if (sound == Sound::voice) {
                const auto from = static_cast<std::size_t>(std::lround(at * rate));
                const auto length = static_cast<std::size_t>(std::lround(seconds * rate));
                const std::span<const float> voice(audio.data() + from, length);
                const auto s = shortened.samples();
                const auto found = std::search(s.begin(), s.end(), voice.begin(), voice.end());
                ASSERT_NE(found, s.end()) << "voice at " << at << " s lost";
                const double start = static_cast<double>(found - s.begin()) / rate;
                EXPECT_NEAR(shortened.originalStart(start), at, 1e-9);
                EXPECT_NEAR(shortened.originalEnd(start + seconds), at + seconds, 1e-9);
                // Inside the voice, a time moves with it.
                EXPECT_NEAR(shortened.originalStart(start + seconds / 2), at + seconds / 2, 1e-9);
            }
            at += seconds;
        }
    }
}

TEST(ShortenedPauses, AWordInAShortenedPauseStartsAfterItAndEndsBeforeIt)
{
    // A second of speech, two of silence, a second of speech: shortened, the silence keeps 0.15 s on each side.
    const auto audio = audioOf({{Sound::voice, 1.0}, {Sound::zeros, 2.0}, {Sound::voice, 1.0}});
    const ShortenedPauses shortened(audio);
    ASSERT_TRUE(shortened.shortened());
    const double cut = 1.15; // where the two pieces meet in the shortened audio
    struct Case {
        double at, start, end;
    };
    const Case cases[] = {
        {0.5, 0.5, 0.5},    // in the speech before
        {1.05, 2.85, 1.05}, // in the quiet after it: a word's start is moved to the far side of the pause
        {cut, 2.85, 1.15},  // where the pieces meet
        {1.2, 2.9, 1.15},   // in the quiet before the speech after: a word's end stays on the near side
        {1.3, 3.0, 3.0},    // where that speech begins
        {1.8, 3.5, 3.5},    // inside it
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(shortened.originalStart(c.at), c.start, 1e-9) << c.at;
        EXPECT_NEAR(shortened.originalEnd(c.at), c.end, 1e-9) << c.at;
    }
    // A word wholly in that quiet is none; one with any of the speech on either side is.
    EXPECT_TRUE(shortened.inQuiet(1.05, 1.1));
    EXPECT_TRUE(shortened.inQuiet(1.02, 1.28));
    EXPECT_FALSE(shortened.inQuiet(0.9, 1.1));
    EXPECT_FALSE(shortened.inQuiet(1.1, 1.4));
    EXPECT_FALSE(shortened.inQuiet(0.5, 0.7));
}
