#pragma once

// Owning handles for FFmpeg's objects, so that every exit path frees what it made.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "base/Result.h"

#include <memory>

namespace tolva::media {

/// Ends I/O made by `fileIo`: writes out what it still holds and closes its descriptor. Gives the first error on
/// the way, or 0; `io` is null afterwards.
int closeFileIo(AVIOContext*& io);

/// Every context of ours reads or writes through `fileIo`, which the context does not free itself.
struct InputCloser {
    void operator()(AVFormatContext* c) const
    {
        AVIOContext* io = (c->flags & AVFMT_FLAG_CUSTOM_IO) ? c->pb : nullptr;
        avformat_close_input(&c);
        if (io)
            (void)closeFileIo(io);
    }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb && (c->flags & AVFMT_FLAG_CUSTOM_IO))
            (void)closeFileIo(c->pb);
        else if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct FileIoCloser {
    void operator()(AVIOContext* io) const { (void)closeFileIo(io); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputContext = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;
using Resampler = std::unique_ptr<SwrContext, ResamplerCloser>;
using FileIo = std::unique_ptr<AVIOContext, FileIoCloser>;

enum class Access { read, write };
/// FFmpeg's I/O over a descriptor Tolva opened itself, which it then owns, so that the libraries never open a
/// file by name: what was checked is what is read, and what was created is what is written.
[[nodiscard]] FileIo fileIo(int fd, Access access);

/// Keeps the libraries' own messages off the terminal, since every failure reaches the caller as an error value,
/// and bounds each of their allocations: a file of a few bytes may claim a table of millions of entries.
void setUpLibraries();

/// FFmpeg's description of an error code.
[[nodiscard]] QString describe(int averror);

/// An audio-file error whose message is `what` followed by FFmpeg's reason.
[[nodiscard]] Error fileError(int code, const QString& what, int averror);

} // namespace tolva::media
