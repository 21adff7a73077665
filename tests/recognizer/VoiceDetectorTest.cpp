#include "recognizer/VoiceDetector.h"
#include "recognizer/WavFile.h"

#include "WordErrors.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tolva::recognizer;

namespace {

std::unique_ptr<VoiceDetector> detector()
{
    auto d = VoiceDetector::load(VoiceDetector::installedFile());
    EXPECT_TRUE(d) << d.error().message.toStdString();
    return d ? std::move(*d) : nullptr;
}

std::vector<float> speech()
{
    auto samples = WavFile::read(clips::librivoxClips()[1].file);
    EXPECT_TRUE(samples) << samples.error().message.toStdString();
    return samples.value_or(std::vector<float>{});
}

/// Megabytes of anonymous memory this process holds.
double anonymousMb()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "Anonymous:")
            return fields[1].toDouble() / 1024;
    }
    return -1;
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

TEST(VoiceDetector, PushesOfEverySizeKeepItsMemoryLevel)
{
    // A live stream is pushed whatever came since the last push, so every number of frames comes up; the
    // runtime used to keep buffers for each, a megabyte or so apiece.
    auto d = detector();
    ASSERT_TRUE(d);
    const auto clip = speech();
    std::vector<float> audio;
    while (audio.size() < 300 * VoiceDetector::frameSamples)
        audio.insert(audio.end(), clip.begin(), clip.end());
    auto pushAll = [&](int first) {
        for (int frames = first; frames < 300; frames += 5) {
            VoiceTrack track;
            d->push(track, std::span<const float>(audio).first(static_cast<std::size_t>(frames) *
                                                               VoiceDetector::frameSamples));
            ASSERT_EQ(track.probabilities.size(), static_cast<std::size_t>(frames));
        }
    };
    pushAll(1);
    const double before = anonymousMb();
    ASSERT_GT(before, 0);
    pushAll(3); // sizes not pushed before
    EXPECT_LT(anonymousMb() - before, 20) << before << " MB grew to " << anonymousMb() << " MB";
}

TEST(VoiceDetector, CountsVoicedSecondsOverFrames)
{
    const std::vector<float> p{0.1f, 0.9f, 0.6f, 0.2f, 0.95f};
    EXPECT_DOUBLE_EQ(VoiceDetector::voicedSeconds(p, 0.0, 1.0), 3 * VoiceDetector::frameSeconds);
    EXPECT_DOUBLE_EQ(VoiceDetector::voicedSeconds(p, VoiceDetector::frameSeconds, 2 * VoiceDetector::frameSeconds),
                     VoiceDetector::frameSeconds);
    EXPECT_DOUBLE_EQ(VoiceDetector::voicedSeconds(p, 0.5, 0.2), 0.0);
}

TEST(VoiceDetector, WordsEndWhereTheirVoiceStops)
{
    constexpr double f = VoiceDetector::frameSeconds;
    // Voice in frames 0-9, a pause in 10-29, the next word's onset in 30-31, then silence.
    std::vector<float> p(40, 0.0f);
    for (int i = 0; i < 10; ++i)
        p[i] = 0.9f;
    p[30] = p[31] = 0.6f;
    std::vector<tolva::SpokenWord> words{
        {0.0, 32 * f, QStringLiteral("man.")},     // runs on over the pause into the next onset
        {2 * f, 8 * f, QStringLiteral("in")},      // voiced to its end: kept
        {12 * f, 20 * f, QStringLiteral("quiet")}, // no voice heard at all: kept
        {9 * f, 25 * f, QStringLiteral("short")},  // one voiced frame: no shorter than a model frame
    };
    VoiceDetector::trimToVoice(words, p);
    EXPECT_DOUBLE_EQ(words[0].end, 10 * f);
    EXPECT_DOUBLE_EQ(words[1].end, 8 * f);
    EXPECT_DOUBLE_EQ(words[2].end, 20 * f);
    EXPECT_DOUBLE_EQ(words[3].end, 9 * f + 0.08);
}

TEST(VoiceDetector, WordsNotHeardAtAllAreDropped)
{
    constexpr double f = VoiceDetector::frameSeconds;
    // Faint voice in frames 0-9, silence in 10-39, and frames beyond 40 not heard yet.
    std::vector<float> p(40, 0.0f);
    for (int i = 0; i < 10; ++i)
        p[i] = 0.35f;
    std::vector<tolva::SpokenWord> words{
        {0.0, 10 * f, QStringLiteral("faint")},      // heard faintly: kept
        {13 * f, 15 * f, QStringLiteral("a")},       // too short to tell: kept
        {20 * f, 30 * f, QStringLiteral("again.")},  // long and in silence: dropped
        {12.5 * f, 20 * f, QStringLiteral("edge")},  // the voice ends just before it: kept
        {35 * f, 45 * f, QStringLiteral("pending")}, // the detector has not heard its end: kept
    };
    VoiceDetector::dropUnheard(words, p);
    QStringList left;
    for (const auto& w : words)
        left << w.text;
    EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), "faint a edge pending");
}
