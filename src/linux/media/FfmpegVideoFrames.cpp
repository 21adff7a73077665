/*
 * Finds the picture a video shows at a given time and returns it as an upright QImage. The file is
 * opened through media::openInput, its best video stream gets a decoder, and a seek goes back to a
 * point from which the wanted time can be decoded. Packets are then decoded forward, with the best
 * frame so far held aside, until one is near enough or the file ends. That frame is converted to
 * RGB and turned by the stream's display matrix. Nothing is kept between calls.
 */
#include "linux/media/FfmpegVideoFrames.h"

#include "linux/media/FfmpegReader.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <cmath>

namespace tolva {
namespace {

Error videoError(const QString& text) { return {QStringLiteral("video"), 1, text}; }

/// Frames larger than the largest screens are refused rather than decoded.
constexpr int64_t largestFrame = 8192 * 8192;

// Gives a null image when the size is out of range or an allocation fails; the caller turns that
// into an error.
QImage toImage(const AVFrame& frame)
{
    // The product is taken in 64 bits, since 50000 x 50000 would already overflow an int.
    if (frame.width <= 0 || frame.height <= 0 || int64_t(frame.width) * frame.height > largestFrame)
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    SwsContext* scale = sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                                       frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scale)
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(scale);
    return image;
}

} // namespace

Result<QImage> FfmpegVideoFrames::frame(const QString& path, double seconds, double tolerance)
{
    auto input = media::openInput(path);
    if (!input)
        return failure(input.error());
    AVFormatContext* format = input->get();
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return failure(videoError(QStringLiteral("the file has no video")));
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    media::CodecContext decoder(avcodec_alloc_context3(codec));
    // A null codec still yields a context, so both are tested here before the parameters are
    // copied.
    if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return failure(videoError(QStringLiteral("the video cannot be decoded")));
    // Has to be set before decoding starts, so that the decoder itself turns down an oversized
    // frame before toImage sees it.
    decoder->max_pixels = largestFrame;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return failure(videoError(QStringLiteral("the video cannot be decoded")));
    const double base = av_q2d(stream->time_base);
    if (!(base > 0))
        return failure(videoError(QStringLiteral("the video has no time base")));
    // The range is checked before the cast: a file's time base may be as small as it likes.
    const double at = seconds / base;
    // Seek targets count in the stream's time base: 2 s at 1/90000 becomes 180000. A value that
    // does not fit becomes 0, the start.
    const int64_t target = std::isfinite(at) && std::abs(at) < 9e18 ? int64_t(at) : 0;
    if (av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD) < 0)
        (void)av_seek_frame(format, index, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder.get());

    media::Packet packet(av_packet_alloc());
    media::Frame frame(av_frame_alloc()), best(av_frame_alloc());
    bool haveBest = false;
    auto consider = [&]() -> bool { // true once a frame at or after the time arrived
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            const double t = pts == AV_NOPTS_VALUE ? 0 : pts * base;
            const bool late = t >= seconds - tolerance;
            // With seconds 2.0 and tolerance 0.05, a frame at 1.90 is held and decoding goes on;
            // one at 1.97 replaces it and ends the search. If 2.10 follows 1.90 instead, the
            // search ends but 1.90 stays. The first frame is taken whatever its time, so a video
            // that starts later still gives a picture.
            if (!haveBest || t <= seconds + tolerance) {
                av_frame_unref(best.get());
                av_frame_move_ref(best.get(), frame.get());
                haveBest = true;
            }
            av_frame_unref(frame.get());
            if (late)
                return true;
        }
        return false;
    };
    bool done = false;
    while (!done && av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            done = consider();
        av_packet_unref(packet.get());
    }
    if (!done) {
        // The file ended first: a null packet makes the decoder give up the frames it still holds
        // back for reordering.
        avcodec_send_packet(decoder.get(), nullptr);
        consider();
    }
    if (!haveBest)
        return failure(videoError(QStringLiteral("no frame near %1 s").arg(seconds)));
    QImage image = toImage(*best);
    if (image.isNull())
        return failure(videoError(QStringLiteral("the frame cannot be converted")));
    if (const auto* matrix =
            reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr))) {
        // FFmpeg gives the angle counterclockwise and Qt turns clockwise, hence the minus sign:
        // -90 becomes a quarter turn clockwise. A singular matrix gives NaN and leaves the image
        // as it is.
        const double rotation = av_display_rotation_get(matrix);
        if (std::isfinite(rotation) && std::lround(rotation) % 360 != 0)
            image = image.transformed(QTransform().rotate(-rotation));
    }
    return image;
}

} // namespace tolva
