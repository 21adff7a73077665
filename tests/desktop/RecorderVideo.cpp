/*
 * Turns a narration WAV into an MP4 whose picture is a fixed box on white, lasting as long as the
 * sound. The WAV is parsed by hand into floats, and its length decides the number of pictures.
 * Both encoders are opened before the streams copy their parameters, and the header is written
 * before the first packet. Pictures are then encoded and flushed, after them the sound, and the
 * trailer comes last. Small owning structs free the FFmpeg objects on each early return.
 */
#include "RecorderVideo.h"

#include "base/Files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace tolva::test {
namespace {

struct Wave {
    // Zero until a "fmt " chunk has been read.
    int rate = 0;
    std::vector<float> samples;
};

/// The samples of a 16-bit mono WAV file.
std::optional<Wave> readWave(const Path& file)
{
    const auto bytes = Files::read(file);
    if (!bytes || bytes->size() < 12 || !bytes->startsWith("RIFF"))
        return std::nullopt;
    Wave wave;
    // The chunks start after the 12 bytes of RIFF, length and form type; each has a 4-byte id and
    // a 4-byte length before its body.
    for (qsizetype at = 12; at + 8 <= bytes->size();) {
        const QByteArray id = bytes->mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes->constData() + at + 4));
        const char* body = bytes->constData() + at + 8;
        // A chunk said to be longer than the file ends the walk; what was read before it still
        // counts.
        if (at + 8 + size > bytes->size())
            break;
        if (id == "fmt " && size >= 16) {
            // Format tag 1 is plain PCM; the bits per sample stand at byte 14.
            if (qFromLittleEndian<quint16>(body + 2) != 1 || qFromLittleEndian<quint16>(body + 14) != 16)
                return std::nullopt;
            wave.rate = int(qFromLittleEndian<quint32>(body + 4));
        } else if (id == "data") {
            // Scales to -1 up to just under 1, the range of the encoder's float samples. An odd
            // last byte is dropped.
            for (qsizetype i = 0; i + 1 < size; i += 2)
                wave.samples.push_back(float(qFromLittleEndian<qint16>(body + i)) / 32768.0f);
        }
        // RIFF pads chunks to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (wave.rate <= 0 || wave.samples.empty())
        return std::nullopt;
    return wave;
}

struct Output {
    AVFormatContext* format = nullptr;
    // Freeing the context does not close the file, so that comes first. `pb` is still null when
    // the function gives up before opening it.
    ~Output()
    {
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct Codec {
    AVCodecContext* context = nullptr;
    ~Codec() { avcodec_free_context(&context); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};
struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

/// Sends `frame` (none to flush) and writes what the encoder gives back.
bool encode(AVFormatContext* out, AVCodecContext* c, AVStream* stream, AVFrame* frame, AVPacket* packet)
{
    // A null frame puts the encoder into draining, after which it accepts no more frames; each
    // stream is therefore flushed once, at its end.
    if (avcodec_send_frame(c, frame) < 0)
        return false;
    // One frame may give no packet or several. The loop stops when the encoder wants more input or
    // is drained.
    while (avcodec_receive_packet(c, packet) == 0) {
        // The muxer may choose its own time base when it writes the header. Picture 3 in tenths of
        // a second becomes 3072 if the stream counts in 1/10240.
        av_packet_rescale_ts(packet, c->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves it blank, ready for the next receive.
        // It also buffers packets to order the two streams by time.
        if (av_interleaved_write_frame(out, packet) < 0)
            return false;
    }
    return true;
}

} // namespace

// `box` has to lie within `size`, since the rows are filled from its left edge for its full width
// without clipping.
bool writeRecorderVideo(const Path& video, const Path& narration, QSize size, QRect box)
{
    const auto wave = readWave(narration);
    if (!wave)
        return false;
    const QByteArray path = video.toLocal8Bit();
    Output out;
    if (avformat_alloc_output_context2(&out.format, nullptr, "mp4", path.constData()) < 0)
        return false;

    Codec picture;
    picture.context = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
    AVCodecContext* v = picture.context;
    v->width = size.width();
    v->height = size.height();
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = {1, 10};
    v->framerate = {10, 1};
    // A key frame at least every five pictures, half a second at this rate.
    v->gop_size = 5;
    v->bit_rate = 800000;
    Codec sound;
    sound.context = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_AAC));
    AVCodecContext* a = sound.context;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = wave->rate;
    av_channel_layout_default(&a->ch_layout, 1);
    // One tick is one sample, so a chunk's timestamp is simply the index of its first sample.
    a->time_base = {1, wave->rate};
    a->bit_rate = 64000;
    // MP4 keeps the codec headers in the file header, not in the packets. The flag only works when
    // set before the encoders are opened.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) {
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(v, v->codec, nullptr) < 0 || avcodec_open2(a, a->codec, nullptr) < 0)
        return false;
    AVStream* vs = avformat_new_stream(out.format, nullptr);
    AVStream* as = avformat_new_stream(out.format, nullptr);
    if (!vs || !as || avcodec_parameters_from_context(vs->codecpar, v) < 0 ||
        avcodec_parameters_from_context(as->codecpar, a) < 0)
        return false;
    vs->time_base = v->time_base;
    as->time_base = a->time_base;
    if (avio_open(&out.format->pb, path.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.format, nullptr) < 0)
        return false;

    Packet packet;
    // The pictures: white, with the red box. White is Y 235, U and V 128; red is Y 81, U 90, V 240.
    Frame image;
    image.frame->format = v->pix_fmt;
    image.frame->width = v->width;
    image.frame->height = v->height;
    if (av_frame_get_buffer(image.frame, 0) < 0)
        return false;
    const double seconds = double(wave->samples.size()) / wave->rate;
    // Rounds down and adds one, so the picture outlasts the sound: 2.55 s gives 26 pictures, 2.6
    // s.
    const int frames = int(seconds * 10) + 1;
    for (int i = 0; i < frames; ++i) {
        AVFrame* f = image.frame;
        // The encoder may still hold a reference to the previous picture; this gives the frame a
        // buffer of its own before it is painted again.
        if (av_frame_make_writable(f) < 0)
            return false;
        for (int y = 0; y < v->height; ++y) {
            // QRect's bottom is the last row inside: top 10 and height 20 cover rows 10 to 29.
            const bool inside = y >= box.top() && y <= box.bottom();
            // Rows are `linesize` bytes apart, which can be more than the width.
            uint8_t* row = f->data[0] + y * f->linesize[0];
            memset(row, 235, size_t(v->width));
            if (inside)
                memset(row + box.left(), 81, size_t(box.width()));
        }
        for (int y = 0; y < v->height / 2; ++y) {
            // In 4:2:0 a colour sample covers two by two pixels, so rows and columns are halved:
            // picture rows 10 to 29 are colour rows 5 to 14.
            const bool inside = 2 * y >= box.top() && 2 * y <= box.bottom();
            uint8_t* u = f->data[1] + y * f->linesize[1];
            uint8_t* w = f->data[2] + y * f->linesize[2];
            memset(u, 128, size_t(v->width / 2));
            memset(w, 128, size_t(v->width / 2));
            if (inside) {
                memset(u + box.left() / 2, 90, size_t(box.width() / 2));
                memset(w + box.left() / 2, 240, size_t(box.width() / 2));
            }
        }
        // Counted in tenths of a second: picture 25 is shown at 2.5 s.
        f->pts = i;
        if (!encode(out.format, v, vs, f, packet.packet))
            return false;
    }
    if (!encode(out.format, v, vs, nullptr, packet.packet))
        return false;

    // The narration, in the encoder's frames.
    Frame chunk;
    chunk.frame->format = a->sample_fmt;
    chunk.frame->sample_rate = a->sample_rate;
    // The encoder sets its frame size when it is opened, so it can be read only now.
    chunk.frame->nb_samples = a->frame_size;
    if (av_channel_layout_copy(&chunk.frame->ch_layout, &a->ch_layout) < 0 || av_frame_get_buffer(chunk.frame, 0) < 0)
        return false;
    for (size_t at = 0; at < wave->samples.size(); at += size_t(a->frame_size)) {
        if (av_frame_make_writable(chunk.frame) < 0)
            return false;
        // The format is planar, and with one channel the first plane holds all samples.
        auto* data = reinterpret_cast<float*>(chunk.frame->data[0]);
        // The last chunk is filled up with silence: 2500 samples at 1024 a frame make three
        // chunks, the third with 452 samples and 572 zeros.
        for (int i = 0; i < a->frame_size; ++i)
            data[i] = at + size_t(i) < wave->samples.size() ? wave->samples[at + size_t(i)] : 0.0f;
        chunk.frame->pts = int64_t(at);
        if (!encode(out.format, a, as, chunk.frame, packet.packet))
            return false;
    }
    if (!encode(out.format, a, as, nullptr, packet.packet))
        return false;
    // The trailer writes the index that players need to find the packets, so the file is complete
    // only after it. `out` closes the file on return.
    return av_write_trailer(out.format) >= 0;
}

} // namespace tolva::test
