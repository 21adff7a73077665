/*
 * Gives FFmpeg buffered I/O over an open file descriptor, which travels inside the opaque pointer
 * and reaches the read, write and seek callbacks that way. The descriptor belongs to this code
 * from the call to fileIo until closeFileIo, even when setting up fails.
 */
#include "linux/media/FfmpegHandles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tolva::media {
namespace {

constexpr int bufferSize = 64 * 1024;

int descriptor(void* opaque) { return int(reinterpret_cast<intptr_t>(opaque)); }

int readSome(void* opaque, uint8_t* buffer, int size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor(opaque), buffer, size_t(size));
        if (got > 0)
            return int(got);
        // End of file needs its own code, since FFmpeg does not take 0 bytes as the end.
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

// The libraries made the buffer const in their version 61.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeAll(void* opaque, const uint8_t* buffer, int size)
#else
int writeAll(void* opaque, uint8_t* buffer, int size)
#endif
{
    // A write may be partial: if 60 of 100 bytes go out, the next starts at byte 60 with 40 left.
    // A write of nothing becomes EIO, so the loop cannot spin.
    int left = size;
    while (left > 0) {
        const ssize_t wrote = ::write(descriptor(opaque), buffer + (size - left), size_t(left));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return AVERROR(wrote < 0 ? errno : EIO);
        left -= int(wrote);
    }
    return size;
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    const int fd = descriptor(opaque);
    // A size query must leave the file position alone. The force bit is only a hint and is masked
    // off below, because lseek would reject it.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace

FileIo fileIo(int fd, Access access)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer) {
        ::close(fd);
        return {};
    }
    const bool writing = access == Access::write;
    AVIOContext* io = avio_alloc_context(buffer, bufferSize, writing ? 1 : 0, reinterpret_cast<void*>(intptr_t(fd)),
                                         writing ? nullptr : readSome, writing ? writeAll : nullptr, seekTo);
    if (!io) {
        av_free(buffer);
        ::close(fd);
    }
    return FileIo(io);
}

int closeFileIo(AVIOContext*& io)
{
    if (!io)
        return 0;
    // Flushing comes before the error is read, so a failed last write is still reported.
    if (io->write_flag)
        avio_flush(io);
    int status = io->error < 0 ? io->error : 0;
    // The descriptor is taken out before the context that holds it is freed.
    const int fd = descriptor(io->opaque);
    av_freep(&io->buffer);
    avio_context_free(&io);
    if (::close(fd) != 0 && status == 0)
        status = AVERROR(errno);
    return status;
}

} // namespace tolva::media
