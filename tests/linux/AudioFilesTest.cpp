#include "linux/media/FfmpegAudioFiles.h"

#include "support/TempDir.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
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

using OutputFile = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

/// A Matroska file to be written at `path`, as other recorders write; empty when it cannot be made.
OutputFile matroska(const QByteArray& path)
{
    AVFormatContext* raw = nullptr;
    EXPECT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", path.constData()), 0);
    return OutputFile(raw, [](AVFormatContext* c) {
        avio_closep(&c->pb);
        avformat_free_context(c);
    });
}

/// One audio track of a recorder's file: its channels, and when its sound begins and its tone starts.
struct Track {
    int channels;
    double begins;
    double toneAt;
};

/// A Matroska file with `tracks` of float PCM at 48 kHz, each a second long, as another recorder might write.
void writeTracks(const Path& path, const std::vector<Track>& tracks)
{
    const QByteArray local = QFile::encodeName(path);
    auto output = matroska(local);
    ASSERT_TRUE(output);
    for (const Track& track : tracks) {
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_F32LE;
        stream->codecpar->sample_rate = 48000;
        av_channel_layout_default(&stream->codecpar->ch_layout, track.channels);
        stream->time_base = AVRational{1, 48000};
    }
    ASSERT_GE(avio_open(&output->pb, local.constData(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
    for (size_t t = 0; t < tracks.size(); ++t) {
        const auto tone = silenceThenTone(tracks[t].toneAt - tracks[t].begins, 1.0 - tracks[t].toneAt);
        std::vector<float> interleaved;
        for (float s : tone)
            interleaved.insert(interleaved.end(), size_t(tracks[t].channels), s);
        AVPacket* packet = av_packet_alloc();
        ASSERT_GE(av_new_packet(packet, int(interleaved.size() * sizeof(float))), 0);
        std::memcpy(packet->data, interleaved.data(), interleaved.size() * sizeof(float));
        packet->stream_index = int(t);
        packet->pts = packet->dts =
            av_rescale_q(std::llround(tracks[t].begins * 48000), AVRational{1, 48000}, output->streams[t]->time_base);
        packet->duration = av_rescale_q(qint64(tone.size()), AVRational{1, 48000}, output->streams[t]->time_base);
        ASSERT_GE(av_interleaved_write_frame(output.get(), packet), 0);
        av_packet_free(&packet);
    }
    ASSERT_GE(av_write_trailer(output.get()), 0);
}

/// One stretch of a file whose sound changes its format part-way: its channels and rate, and where in it a
/// tone begins (after silence) and how long it lasts.
struct Stretch {
    int channels;
    int rate;
    double toneAt;
    double length;
};

/// A Matroska file of MPEG audio whose frames change as `stretches` say, as files joined end to end do: each
/// frame of MPEG audio carries its own channels and rate, and the decoder gives them as they come.
void writeChangingSound(const Path& path, const std::vector<Stretch>& stretches)
{
    const QByteArray local = QFile::encodeName(path);
    auto output = matroska(local);
    ASSERT_TRUE(output);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    ASSERT_NE(codec, nullptr);
    const AVRational ms{1, 1000};
    double at = 0.0; // where the stretch begins, in seconds
    for (size_t k = 0; k < stretches.size(); ++k) {
        const Stretch& part = stretches[k];
        std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> encoder(
            avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
        encoder->sample_fmt = AV_SAMPLE_FMT_S16;
        encoder->sample_rate = part.rate;
        encoder->bit_rate = 128000;
        av_channel_layout_default(&encoder->ch_layout, part.channels);
        ASSERT_GE(avcodec_open2(encoder.get(), codec, nullptr), 0);
        if (k == 0) {
            ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, encoder.get()), 0);
            stream->time_base = ms;
            ASSERT_GE(avio_open(&output->pb, local.constData(), AVIO_FLAG_WRITE), 0);
            ASSERT_GE(avformat_write_header(output.get(), nullptr), 0);
        }
        const auto tone = silenceThenTone(part.toneAt, part.length - part.toneAt, part.rate);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        auto writePackets = [&] {
            while (avcodec_receive_packet(encoder.get(), packet) == 0) {
                packet->pts = packet->dts =
                    std::llround(at * 1000) + av_rescale_q(packet->pts, AVRational{1, part.rate}, ms);
                packet->duration = av_rescale_q(packet->duration, AVRational{1, part.rate}, ms);
                packet->stream_index = 0;
                ASSERT_GE(av_interleaved_write_frame(output.get(), packet), 0);
            }
        };
        for (size_t from = 0; from < tone.size(); from += size_t(encoder->frame_size)) {
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = part.rate;
            frame->nb_samples = encoder->frame_size;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
            auto* out = reinterpret_cast<int16_t*>(frame->data[0]);
            for (int i = 0; i < frame->nb_samples; ++i) {
                const size_t n = from + size_t(i);
                const auto v = int16_t(n < tone.size() ? std::lround(tone[n] * 32767) : 0);
                for (int c = 0; c < part.channels; ++c)
                    out[i * part.channels + c] = v;
            }
            frame->pts = qint64(from);
            ASSERT_GE(avcodec_send_frame(encoder.get(), frame), 0);
            av_frame_unref(frame);
            writePackets();
        }
        ASSERT_GE(avcodec_send_frame(encoder.get(), nullptr), 0);
        writePackets();
        av_packet_free(&packet);
        av_frame_free(&frame);
        at += double(tone.size() + size_t(encoder->frame_size) - 1) / encoder->frame_size * encoder->frame_size /
              part.rate;
    }
    ASSERT_GE(av_write_trailer(output.get()), 0);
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

/// The time of the first loud sample at or after `from` seconds.
double onsetAfter(const std::vector<float>& samples, int rate, double from)
{
    const auto skip = std::min(samples.size(), size_t(from * rate));
    const double at = onset(std::vector<float>(samples.begin() + qsizetype(skip), samples.end()), rate);
    return at < 0 ? at : from + at;
}

/// One encoder frame: a part copied as it was recorded ends after its last whole frame.
constexpr double aacFrame = 1024.0 / 48000;

/// Joins a part of 0.3 s of silence and 0.9 s of tone with one of 0.7 s of silence and 0.5 s of tone, and checks
/// that each part's sound lies in the joined file where the returned durations say it begins.
void checkJoin(AudioFiles& files, const TempDir& dir, const Path& second, double firstSlack)
{
    const Path first = writeFile(files, dir.file(QStringLiteral("audio-1.m4a")), silenceThenTone(0.3, 0.9));
    const Path out = dir.file(QStringLiteral("audio-joined.m4a"));
    auto durations = files.join({first, second}, out);
    ASSERT_TRUE(durations.has_value()) << durations.error().message.toStdString();
    ASSERT_EQ(durations->size(), 2u);
    EXPECT_GE((*durations)[0], 1.2 - 0.001);
    EXPECT_LE((*durations)[0], 1.2 + firstSlack + 0.001);
    EXPECT_NEAR((*durations)[1], 1.2, 0.001);

    auto heard = files.readForRecognition(out);
    ASSERT_TRUE(heard.has_value());
    EXPECT_NEAR(heard->duration, (*durations)[0] + (*durations)[1], 0.001);
    EXPECT_NEAR(onset(heard->samples, HeardAudio::rate), 0.3, 0.005);
    EXPECT_NEAR(onsetAfter(heard->samples, HeardAudio::rate, (*durations)[0] + 0.05), (*durations)[0] + 0.7, 0.005);
}

TEST_F(AudioFilesTest, JoinedPartsFollowOneAnotherWithTrueTimes)
{
    const Path second = writeFile(files, dir.file(QStringLiteral("audio-2.m4a")), silenceThenTone(0.7, 0.5));
    checkJoin(files, dir, second, aacFrame);
}

TEST_F(AudioFilesTest, APartCutOffByACrashJoinsWithWhatItHolds)
{
    writeFile(files, dir.file(QStringLiteral("whole.m4a")), silenceThenTone(0.5, 3.5));
    const QByteArray bytes = dir.read(QStringLiteral("whole.m4a"));
    const Path cut = dir.write(QStringLiteral("audio-1.m4a"), bytes.left(bytes.size() / 2));
    const Path second = writeFile(files, dir.file(QStringLiteral("audio-2.m4a")), silenceThenTone(0.7, 0.5));
    const double held = files.info(cut)->duration;

    auto durations = files.join({cut, second}, dir.file(QStringLiteral("audio-joined.m4a")));
    ASSERT_TRUE(durations.has_value()) << durations.error().message.toStdString();
    EXPECT_NEAR((*durations)[0], held + aacFrame / 2, aacFrame / 2 + 0.001);
    auto heard = files.readForRecognition(dir.file(QStringLiteral("audio-joined.m4a")));
    ASSERT_TRUE(heard.has_value());
    EXPECT_NEAR(heard->duration, (*durations)[0] + (*durations)[1], 0.001);
}

TEST_F(AudioFilesTest, PartsOfAnotherFormatAreJoinedByEncodingAnew)
{
    const Path second = writeFile(files, dir.file(QStringLiteral("audio-2.m4a")), silenceThenTone(0.7, 0.5));
    const Path joined = dir.file(QStringLiteral("audio-joined.m4a"));
    auto exact = files.reencode({second, second}, joined);
    ASSERT_TRUE(exact.has_value());
    EXPECT_NEAR((*exact)[0], 1.2, 0.001);
    QFile::remove(joined);

    const Path other = dir.file(QStringLiteral("other.mkv"));
    writeTracks(other, {{1, 0.0, 0.7}});
    auto durations = files.join({second, other}, joined);
    ASSERT_TRUE(durations.has_value()) << durations.error().message.toStdString();
    EXPECT_NEAR((*durations)[0], 1.2, 0.001);
    EXPECT_NEAR((*durations)[1], 1.0, 0.001);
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

/// Copies the packets of `from` into an ordinary MP4 with its index at the end, as a video recorder writes
/// one: its encoder lead-in is then told by an edit list instead of by negative times.
void remuxToPlainMp4(const Path& from, const Path& to)
{
    AVFormatContext* in = nullptr;
    ASSERT_GE(avformat_open_input(&in, QFile::encodeName(from).constData(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    AVFormatContext* out = nullptr;
    const QByteArray target = QFile::encodeName(to);
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mp4", target.constData()), 0);
    AVStream* stream = avformat_new_stream(out, nullptr);
    ASSERT_GE(avcodec_parameters_copy(stream->codecpar, in->streams[0]->codecpar), 0);
    stream->codecpar->codec_tag = 0;
    stream->time_base = in->streams[0]->time_base;
    ASSERT_GE(avio_open(&out->pb, target.constData(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(in, packet) >= 0) {
        av_packet_rescale_ts(packet, in->streams[0]->time_base, stream->time_base);
        packet->stream_index = 0;
        ASSERT_GE(av_interleaved_write_frame(out, packet), 0);
    }
    av_packet_free(&packet);
    ASSERT_GE(av_write_trailer(out), 0);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
}

TEST_F(AudioFilesTest, ARecordersMp4KeepsItsTimes)
{
    const Path ours = writeFile(files, dir.file(QStringLiteral("audio.m4a")), silenceThenTone(1.0, 1.5));
    const Path theirs = dir.file(QStringLiteral("video.mp4"));
    remuxToPlainMp4(ours, theirs);
    auto heard = files.readForRecognition(theirs);
    ASSERT_TRUE(heard.has_value()) << heard.error().message.toStdString();
    // The copy cannot say how much of its last packet is sound, so it may run on by up to one encoder frame.
    EXPECT_NEAR(heard->duration, 2.5 + 512.0 / 48000, 512.0 / 48000);
    EXPECT_NEAR(onset(heard->samples, HeardAudio::rate), 1.0, 0.005);
}

TEST_F(AudioFilesTest, AnIndexThatClaimsMoreThanTheFileHoldsIsRefused)
{
    // 1.3 kB whose sample tables would have the reader build an index of more than a gigabyte, found by fuzzing.
    auto heard = files.readForRecognition(QStringLiteral(TOLVA_MEDIA_SEEDS "/index-of-millions.m4a"));
    ASSERT_FALSE(heard.has_value());
    EXPECT_EQ(heard.error().code, AudioFileError::cannotOpen) << heard.error().message.toStdString();
}

TEST_F(AudioFilesTest, TheNarrationIsTheFirstMonoTrackOrTheOnlyOne)
{
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        double onset; // of the track that should be read; below 0 when none should be
    };
    const Case cases[] = {
        {"stereo then mono", {{2, 0.0, 0.2}, {1, 0.0, 0.6}}, 0.6},
        {"mono then stereo", {{1, 0.0, 0.3}, {2, 0.0, 0.7}}, 0.3},
        {"stereo alone", {{2, 0.0, 0.4}}, 0.4},
        {"two stereo", {{2, 0.0, 0.2}, {2, 0.0, 0.5}}, -1},
        {"mono beginning late", {{1, 0.25, 0.5}, {2, 0.0, 0.2}}, 0.5},
    };
    for (const Case& c : cases) {
        const Path path = dir.file(QStringLiteral("video.mkv"));
        QFile::remove(path);
        writeTracks(path, c.tracks);
        auto heard = files.readForRecognition(path);
        if (c.onset < 0) {
            ASSERT_FALSE(heard.has_value()) << c.name;
            EXPECT_EQ(heard.error().code, AudioFileError::noNarration);
            EXPECT_EQ(heard.error().message, QStringLiteral("The recording has no narration track to transcribe."));
            continue;
        }
        ASSERT_TRUE(heard.has_value()) << c.name << ": " << heard.error().message.toStdString();
        // Times read from the samples are times in the file, also for a track that begins late.
        EXPECT_NEAR(onset(heard->samples, HeardAudio::rate), c.onset, 0.002) << c.name;
        EXPECT_NEAR(heard->duration, 1.0, 0.002) << c.name;
    }
}

TEST_F(AudioFilesTest, SoundThatChangesItsFormatPartWayIsReadWhole)
{
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        double onset; // of the tone, in the whole file
    };
    // The stretches are whole frames of 1152 samples long, so that each begins where the one before ends.
    const double frames48 = 21 * 1152.0 / 48000, frames32 = 14 * 1152.0 / 32000;
    const Case cases[] = {
        {"stereo then mono", {{2, 48000, frames48, frames48}, {1, 48000, 0.2, frames48}}, frames48 + 0.2},
        {"mono then stereo", {{1, 48000, frames48, frames48}, {2, 48000, 0.3, frames48}}, frames48 + 0.3},
        {"48 then 32 kHz", {{1, 48000, frames48, frames48}, {1, 32000, 0.1, frames32}}, frames48 + 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path path = dir.file(QStringLiteral("video.mkv"));
        QFile::remove(path);
        writeChangingSound(path, c.stretches);
        double length = 0.0;
        for (const Stretch& part : c.stretches)
            length += part.length;
        auto heard = files.readForRecognition(path);
        ASSERT_TRUE(heard.has_value()) << heard.error().message.toStdString();
        // The decoder's delay of a few hundred samples moves the tone a little and may leave out the end.
        EXPECT_NEAR(onset(heard->samples, HeardAudio::rate), c.onset, 0.02);
        EXPECT_NEAR(heard->duration, length, 0.03);
        EXPECT_NEAR(double(heard->samples.size()) / HeardAudio::rate, heard->duration, 0.001);
        auto info = files.info(path);
        ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
        EXPECT_NEAR(info->duration, length, 0.03);
    }
}

TEST_F(AudioFilesTest, OnlyRegularFilesOfTheFormatsTolvaReadsAreOpened)
{
    const Path ours = writeFile(files, dir.file(QStringLiteral("audio.m4a")), silenceThenTone(0.2, 0.3));
    ASSERT_EQ(::mkfifo(qPrintable(dir.file(QStringLiteral("fifo.m4a"))), 0600), 0);
    ASSERT_EQ(::symlink(qPrintable(ours), qPrintable(dir.file(QStringLiteral("link.m4a")))), 0);
    dir.makeFolder(QStringLiteral("folder.m4a"));
    // A playlist names other files for its demuxer to open; here one of ours.
    const Path playlist = dir.write(QStringLiteral("list.m4a"), "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" +
                                                                    QFile::encodeName(ours) + "\n#EXT-X-ENDLIST\n");
    struct Case {
        const char* name;
        bool readable;
    };
    // Without a writer a FIFO would hold a blocking open for ever, and this test with it.
    for (const Case& c : {Case{"audio.m4a", true}, Case{"link.m4a", true}, Case{"fifo.m4a", false},
                          Case{"folder.m4a", false}, Case{"list.m4a", false}}) {
        const Path path = dir.file(QString::fromLatin1(c.name));
        EXPECT_EQ(files.info(path).has_value(), c.readable) << c.name;
        EXPECT_EQ(files.readForRecognition(path).has_value(), c.readable) << c.name;
    }
    EXPECT_FALSE(files.info(QStringLiteral("/dev/zero")).has_value());
}

TEST_F(AudioFilesTest, TheNewFileIsWrittenThroughTheDescriptorThatCreatedIt)
{
    // Every open of the file by name shows in the folder's events: one, the creating one, means no name that
    // another program swapped in meanwhile is ever written.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too, or two opens in a row would come as one event.
    ASSERT_GE(::inotify_add_watch(watch, qPrintable(dir.path()), IN_OPEN | IN_CLOSE), 0);
    const Path path = writeFile(files, dir.file(QStringLiteral("audio.m4a")), silenceThenTone(0.2, 0.6));
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) && event->len > 0 && QByteArray(event->name) == "audio.m4a")
                ++opens;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(opens, 1);
    auto info = files.info(path);
    ASSERT_TRUE(info.has_value()) << info.error().message.toStdString();
    EXPECT_NEAR(info->duration, 0.8, 0.001);
}

} // namespace
} // namespace tolva
