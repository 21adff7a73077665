#include "linux/media/FfmpegAudioFiles.h"

#include "support/TempDir.h"

#include <QFile>

#include <cmath>
#include <numbers>

namespace tolva {
namespace {

using test::TempDir;

/// `silence` seconds of nothing, then `tone` seconds of a 440 Hz tone, at `rate`.
std::vector<float> silenceThenTone(double silence, double tone, int rate = AudioFiles::writerRate)
{
    std::vector<float> samples(size_t(std::llround(silence * rate)), 0.0f);
    const auto toneFrames = size_t(std::llround(tone * rate));
    for (size_t i = 0; i < toneFrames; ++i)
        samples.push_back(float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate)));
    return samples;
}

/// The time of the first sample louder than a tenth of full scale.
double onset(const std::vector<float>& samples, int rate)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.1f)
            return double(i) / rate;
    }
    return -1.0;
}

Path writeFile(AudioFiles& files, const Path& path, const std::vector<float>& samples)
{
    auto writer = files.createWriter(path);
    EXPECT_TRUE(writer.has_value()) << (writer ? QString() : writer.error().message).toStdString();
    if (!writer)
        return path;
    // Fed as a microphone does, in 10 ms buffers.
    for (size_t at = 0; at < samples.size(); at += 480) {
        const size_t count = std::min<size_t>(480, samples.size() - at);
        EXPECT_TRUE((*writer)->append(std::span<const float>(samples.data() + at, count)).has_value());
    }
    EXPECT_EQ((*writer)->frames(), qint64(samples.size()));
    EXPECT_TRUE((*writer)->finish().has_value());
    return path;
}

class AudioFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    FfmpegAudioFiles files;
};

TEST_F(AudioFilesTest, WrittenSoundReadsBackWithItsLengthAndTimes)
{
    const Path path = writeFile(files, dir.file(QStringLiteral("audio.m4a")), silenceThenTone(1.0, 1.5));

    auto info = files.info(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    EXPECT_NEAR(info->duration, 2.5, 0.001);
    EXPECT_EQ(info->rate, 48000);
    EXPECT_EQ(info->channels, 1);

    auto heard = files.readForRecognition(path);
    ASSERT_TRUE(heard.has_value()) << heard.error().message.toStdString();
    EXPECT_NEAR(heard->duration, 2.5, 0.001);
    EXPECT_EQ(heard->samples.size(), 40000u);
    // The encoder's lead-in is not part of the sound: the tone begins where it was written.
    EXPECT_NEAR(onset(heard->samples, HeardAudio::rate), 1.0, 0.005);
}

TEST_F(AudioFilesTest, TheWriterNeverReplacesAFileAndCancelRemovesItsOwn)
{
    const Path taken = dir.write(QStringLiteral("audio.m4a"), "keep me");
    EXPECT_FALSE(files.createWriter(taken).has_value());
    EXPECT_EQ(dir.read(QStringLiteral("audio.m4a")), QByteArray("keep me"));

    auto writer = files.createWriter(dir.file(QStringLiteral("gone.m4a")));
    ASSERT_TRUE(writer.has_value());
    const auto tone = silenceThenTone(0, 0.2);
    ASSERT_TRUE((*writer)->append(tone).has_value());
    (*writer)->cancel();
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("gone.m4a"))));
}

TEST_F(AudioFilesTest, BadFilesGiveTheirErrorAndNoCrash)
{
    const Path whole = writeFile(files, dir.file(QStringLiteral("whole.m4a")), silenceThenTone(0.5, 1.0));
    const QByteArray bytes = dir.read(QStringLiteral("whole.m4a"));
    struct Case {
        const char* name;
        QByteArray bytes;
        int code;
    };
    const Case cases[] = {
        {"empty.m4a", QByteArray(), AudioFileError::cannotOpen},
        {"text.m4a", QByteArray("This is not a recording at all.\n").repeated(40), AudioFileError::cannotOpen},
        {"noise.m4a", QByteArray(4096, '\x5a'), AudioFileError::cannotOpen},
        {"header-only.m4a", bytes.left(24), AudioFileError::cannotOpen},
    };
    for (const Case& c : cases) {
        const Path path = dir.write(QString::fromLatin1(c.name), c.bytes);
        auto info = files.info(path);
        ASSERT_FALSE(info.has_value()) << c.name;
        EXPECT_EQ(info.error().domain, AudioFileError::domain) << c.name;
        EXPECT_EQ(info.error().code, c.code) << c.name << ": " << info.error().message.toStdString();
        EXPECT_FALSE(files.readForRecognition(path).has_value()) << c.name;
    }
    EXPECT_FALSE(files.info(dir.file(QStringLiteral("missing.m4a"))).has_value());
}

TEST_F(AudioFilesTest, AFileCutMidWayGivesTheSoundBeforeTheCut)
{
    const Path whole = writeFile(files, dir.file(QStringLiteral("whole.m4a")), silenceThenTone(0.5, 3.5));
    const QByteArray bytes = dir.read(QStringLiteral("whole.m4a"));
    const Path cut = dir.write(QStringLiteral("cut.m4a"), bytes.left(bytes.size() / 2));
    auto info = files.info(cut);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    // Fragments of half a second: a cut in the middle loses at most the fragment it falls in.
    EXPECT_GT(info->duration, 2.0 - 0.6);
    EXPECT_LT(info->duration, 2.0 + 0.6);
}

TEST_F(AudioFilesTest, JoinedPartsFollowOneAnotherWithTrueTimes)
{
    const Path one = writeFile(files, dir.file(QStringLiteral("audio-1.m4a")), silenceThenTone(0.3, 0.9));
    const Path two = writeFile(files, dir.file(QStringLiteral("audio-2.m4a")), silenceThenTone(0.7, 0.5));
    const Path out = dir.file(QStringLiteral("audio-joined.m4a"));

    auto durations = files.join({one, two}, out);
    ASSERT_TRUE(durations.has_value()) << durations.error().message.toStdString();
    ASSERT_EQ(durations->size(), 2u);
    EXPECT_NEAR((*durations)[0], 1.2, 0.001);
    EXPECT_NEAR((*durations)[1], 1.2, 0.001);

    auto heard = files.readForRecognition(out);
    ASSERT_TRUE(heard.has_value());
    EXPECT_NEAR(heard->duration, 2.4, 0.001);
    // The second part's tone begins where the first part ends plus its own lead of silence.
    const auto& samples = heard->samples;
    const auto secondHalf = std::vector<float>(samples.begin() + 1.2 * HeardAudio::rate + 800, samples.end());
    EXPECT_NEAR(onset(samples, HeardAudio::rate), 0.3, 0.005);
    EXPECT_NEAR(1.2 + 0.05 + onset(secondHalf, HeardAudio::rate), 1.2 + 0.7, 0.005);
}

TEST_F(AudioFilesTest, AJoinThatFailsLeavesNoOutput)
{
    const Path one = writeFile(files, dir.file(QStringLiteral("audio-1.m4a")), silenceThenTone(0.1, 0.5));
    const Path bad = dir.write(QStringLiteral("audio-2.m4a"), "not sound");
    const Path out = dir.file(QStringLiteral("audio-joined.m4a"));
    auto joined = files.join({one, bad}, out);
    ASSERT_FALSE(joined.has_value());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(QFile::exists(one));
}

TEST_F(AudioFilesTest, AStereoWaveIsReadAsItsOnlyTrack)
{
    // 0.5 s of silence and 0.5 s of tone in both channels of a 44.1 kHz 16-bit wave.
    const auto mono = silenceThenTone(0.5, 0.5, 44100);
    QByteArray data;
    for (float s : mono) {
        const auto v = qint16(std::lround(s * 32767));
        for (int channel = 0; channel < 2; ++channel)
            data.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray wave = "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
                            le32(44100) + le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(quint32(data.size())) +
                            data;
    const Path path = dir.write(QStringLiteral("video.wav"), wave);
    auto heard = files.readForRecognition(path);
    ASSERT_TRUE(heard.has_value()) << heard.error().message.toStdString();
    EXPECT_NEAR(heard->duration, 1.0, 0.001);
    EXPECT_NEAR(onset(heard->samples, HeardAudio::rate), 0.5, 0.002);
}

} // namespace
} // namespace tolva
