#include "recognizer/VoiceDetector.h"
#include "recognizer/WavFile.h"

#include "WordErrors.h"

#include <gtest/gtest.h>

using namespace tolva::recognizer;

namespace {

std::unique_ptr<VoiceDetector> detector()
{
    QString error;
    auto d = VoiceDetector::load(VoiceDetector::installedFile(), &error);
    EXPECT_TRUE(d) << error.toStdString();
    return d;
}

std::vector<float> speech()
{
    QString error;
    auto samples = WavFile::read(clips::librivoxClips()[1].file, &error);
    EXPECT_TRUE(samples) << error.toStdString();
    return samples.value_or(std::vector<float>{});
}

} // namespace

TEST(VoiceDetector, HearsSpeechAndNotSilence)
{
    auto d = detector();
    ASSERT_TRUE(d);
    std::vector<float> audio(16000, 0.0f); // a second of silence, then the clip
    const auto clip = speech();
    audio.insert(audio.end(), clip.begin(), clip.end());
    VoiceTrack track;
    d->push(track, audio);
    ASSERT_EQ(track.probabilities.size(), audio.size() / VoiceDetector::frameSamples);
    EXPECT_LT(VoiceDetector::voicedSeconds(track.probabilities, 0.0, 0.9), 0.05);
    const double spoken = VoiceDetector::voicedSeconds(track.probabilities, 1.3, 3.9);
    EXPECT_GT(spoken, 1.5);
}

TEST(VoiceDetector, CarriesItsStateAcrossPieces)
{
    auto d = detector();
    ASSERT_TRUE(d);
    const auto clip = speech();
    VoiceTrack whole, pieces;
    d->push(whole, clip);
    for (std::size_t at = 0; at < clip.size(); at += 333)
        d->push(pieces, std::span<const float>(clip).subspan(at, std::min<std::size_t>(333, clip.size() - at)));
    ASSERT_EQ(whole.probabilities.size(), pieces.probabilities.size());
    for (std::size_t i = 0; i < whole.probabilities.size(); ++i)
        EXPECT_NEAR(whole.probabilities[i], pieces.probabilities[i], 2e-3) << "frame " << i;
}

TEST(VoiceDetector, CountsVoicedSecondsOverFrames)
{
    const std::vector<float> p{0.1f, 0.9f, 0.6f, 0.2f, 0.95f};
    EXPECT_DOUBLE_EQ(VoiceDetector::voicedSeconds(p, 0.0, 1.0), 3 * VoiceDetector::frameSeconds);
    EXPECT_DOUBLE_EQ(VoiceDetector::voicedSeconds(p, VoiceDetector::frameSeconds, 2 * VoiceDetector::frameSeconds),
                     VoiceDetector::frameSeconds);
    EXPECT_DOUBLE_EQ(VoiceDetector::voicedSeconds(p, 0.5, 0.2), 0.0);
}
