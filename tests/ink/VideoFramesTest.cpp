/*
 * Encodes a short video whose colour tells the time, then reads it back in two ways: straight
 * through `FfmpegVideoFrames`, and through `SessionFinish::finish`, which cuts a mark's images
 * from it. Red means a frame from the first second and blue one from the second, so a single pixel
 * shows whether the right moment was taken. Each test writes its own copy into a temporary folder.
 */
#include "base/Files.h"
#include "ink/SessionFinish.h"
#include "linux/media/FfmpegVideoFrames.h"
#include "platform/TextRecognizer.h"
#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QImage>

#include <gtest/gtest.h>

using namespace tolva;

namespace {

/// Writes a 2 s video at 10 frames a second: red for the first second, blue for the second.
bool writeVideo(const QString& path)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", path.toLocal8Bit().constData()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 320;
    c->height = 240;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a tenth of a second, so a frame with pts `i` shows at i / 10 s; frame 10, the
    // first blue one, comes at 1.0 s.
    c->time_base = {1, 10};
    c->framerate = {10, 1};
    c->gop_size = 5;
    // MP4 keeps the codec's headers in the file's header, not in the packets, and the encoder has
    // to know this before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    stream->time_base = c->time_base;
    ok = ok && avio_open(&out->pb, path.toLocal8Bit().constData(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            // Writing the header may change the stream's time base, so the times are converted
            // from the encoder's ticks to the ones the muxer settled on.
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    for (int i = 0; ok && i < 20; ++i) {
        // The encoder may still hold a reference to the buffer of the frame before; this gives the
        // loop a buffer of its own, so that a picture already sent doesn't change.
        ok = av_frame_make_writable(frame) >= 0;
        const bool red = i < 10;
        // Red is Y 81, U 90, V 240; blue is Y 41, U 240, V 110.
        for (int y = 0; y < c->height; ++y)
            memset(frame->data[0] + y * frame->linesize[0], red ? 81 : 41, size_t(c->width));
        // YUV420P keeps colour at half size both ways: 160 × 120 samples in each of planes 1 and 2
        // for 320 × 240 pixels.
        for (int y = 0; y < c->height / 2; ++y) {
            memset(frame->data[1] + y * frame->linesize[1], red ? 90 : 240, size_t(c->width / 2));
            memset(frame->data[2] + y * frame->linesize[2], red ? 240 : 110, size_t(c->width / 2));
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(c, frame) >= 0;
        drain();
    }
    // A null frame makes the encoder give out the packets it still holds, which the second drain
    // then writes; without it the end of the video could be lost.
    avcodec_send_frame(c, nullptr);
    drain();
    // The trailer completes the index by which a reader finds the frames, so it comes after the
    // last packet and before the file is closed.
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// Lossy coding and the conversion to RGB shift the colours a little, so these two test wide limits
// instead of exact values.
bool reddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

class NoText final : public TextRecognizer {
public:
    Result<std::vector<RecognizedLine>> recognize(const QImage&) override { return std::vector<RecognizedLine>{}; }
};

} // namespace

TEST(VideoFrames, GivesTheFrameAtATime)
{
    test::TempDir dir;
    const QString video = dir.file(QStringLiteral("video.mp4"));
    ASSERT_TRUE(writeVideo(video));
    FfmpegVideoFrames frames;
    // Both times lie well away from the change at 1.0 s, so a neighbouring frame would still have
    // the expected colour.
    const auto early = frames.frame(video, 0.35, 0.1);
    const auto late = frames.frame(video, 1.6, 0.1);
    ASSERT_TRUE(early && late);
    EXPECT_EQ(early->size(), QSize(320, 240));
    EXPECT_TRUE(reddish(early->pixel(160, 120)));
    EXPECT_TRUE(bluish(late->pixel(160, 120)));
    EXPECT_FALSE(frames.frame(dir.file(QStringLiteral("missing.mp4")), 0, 0.1));
}

TEST(VideoFrames, FinishingCutsTheMissingImagesOfAnotherRecordersVideo)
{
    test::TempDir dir;
    ASSERT_TRUE(writeVideo(dir.file(QStringLiteral("video.mp4"))));
    // The recording is given as 640 × 480 but the video is 320 × 240, so the cut has to be scaled.
    // The mark runs from 0.5 s, in the red second, to 1.5 s, in the blue one, and neither of its
    // two images has been written.
    dir.write(QStringLiteral("session.json"), R"({"version":1,"app":"Other","transcript":"transcript.json",
        "recording":{"video":"video.mp4","duration":2,"width":640,"height":480,"startedAt":"x"},
        "annotations":[{"id":"a01","t":[0.5,1.5],"stroke":"freehand","color":"#FF0000","bbox":[200,200,40,40],
          "said":"","app":"","window":"","crop":"annotations/a01.png","clean":"annotations/a01-clean.png",
          "strokes":1}]})");
    NoText text;
    FfmpegVideoFrames frames;
    ASSERT_TRUE(SessionFinish::finish(dir.path(), text, &frames));
    QImage clean(dir.file(QStringLiteral("annotations/a01-clean.png"))),
        crop(dir.file(QStringLiteral("annotations/a01.png")));
    ASSERT_FALSE(clean.isNull());
    ASSERT_FALSE(crop.isNull());
    // The region is 360 × 360 recording pixels, half that in the video's pixels.
    EXPECT_EQ(clean.size(), QSize(180, 180));
    EXPECT_TRUE(reddish(clean.pixel(90, 90))) << "the clean image comes from before the mark";
    EXPECT_TRUE(bluish(crop.pixel(90, 90))) << "the image with the ink from after it";
}
