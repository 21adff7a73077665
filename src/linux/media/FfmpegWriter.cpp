/*
 * Encodes mono float samples to AAC and writes them to a new fragmented M4A file, and holds the
 * library set-up and error texts that the reader shares. The create call opens the encoder, has
 * openFragmented make the file, and hands both to a writer in one State. Samples given to append
 * wait in State until they fill an encoder frame; encode sends that frame, and writePackets moves
 * what comes out into the file. A writer ends once, through finish, which drains the encoder and
 * closes the file, or through cancel, which deletes it.
 */
#include "linux/media/FfmpegWriter.h"

#include "linux/media/FfmpegHandles.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tolva::media {

// The settings hold for the whole process, so they are made once, whichever thread comes first.
// Both the opening of input and the creation of output call this before they use the libraries.
void setUpLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        // Far above the largest frame or index a real recording needs.
        av_max_alloc(size_t(256) * 1024 * 1024);
    });
}

QString describe(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return QString::fromUtf8(text);
}

// Joins what was being done with the library's own text for the code. System errors must come
// wrapped in AVERROR, as errno does below.
Error fileError(int code, const QString& what, int averror)
{
    return {AudioFileError::domain, code, what + QStringLiteral(": ") + describe(averror)};
}

// Between successful appends, appended equals encoded plus the size of pending.
struct FfmpegWriter::State {
    Path path;
    OutputContext output;
    CodecContext encoder;
    // Owned by output, and valid only as long as output is.
    AVStream* stream = nullptr;
    Frame frame;
    Packet packet;
    std::vector<float> pending; // samples waiting for a whole encoder frame
    qint64 appended = 0;
    qint64 encoded = 0; // samples handed to the encoder, the next frame's time stamp
    bool ending = false;
    // An encoding error in append moves writing to failed; finish and cancel lead to finished,
    // which is never left.
    enum class Phase { writing, finished, failed } phase = Phase::writing;

    Result<void> writePackets()
    {
        for (;;) {
            // One frame in may give no packet or several, so packets are taken until the encoder
            // wants more input (EAGAIN) or is drained (EOF).
            const int got = avcodec_receive_packet(encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return {};
            if (got < 0)
                return failure(
                    fileError(AudioFileError::cannotWrite, QStringLiteral("Could not encode the sound"), got));
            // The last packet covers a whole encoder frame; its duration says how much of it is sound, so
            // that a reader can leave the padding out.
            if (ending && packet->pts != AV_NOPTS_VALUE && packet->pts + packet->duration > appended)
                packet->duration = std::max<int64_t>(0, appended - packet->pts);
            // The muxer may have replaced the stream's time base when the header was written, so
            // the stream's present value is used.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int wrote = av_write_frame(output.get(), packet.get()); // unrefs the packet
            if (wrote < 0)
                return failure(
                    fileError(AudioFileError::cannotWrite, QStringLiteral("Could not write ") + path, wrote));
        }
    }

    Result<void> encode(const float* samples, int count)
    {
        // The encoder may still hold a reference to the last frame's buffer; writing into it would
        // change sound already handed over.
        int made = av_frame_make_writable(frame.get());
        if (made < 0)
            return failure(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not encode the sound"), made));
        // Set only after the buffer is writable: a new buffer is sized by the old count, a whole
        // frame. Only the last frame, sent by finish, may be shorter.
        frame->nb_samples = count;
        std::memcpy(frame->data[0], samples, size_t(count) * sizeof(float));
        frame->pts = encoded;
        encoded += count;
        const int sent = avcodec_send_frame(encoder.get(), frame.get());
        if (sent < 0)
            return failure(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not encode the sound"), sent));
        return writePackets();
    }
};

namespace {

Error writeError(const Path& path, int averror)
{
    return fileError(AudioFileError::cannotWrite, QStringLiteral("Could not create ") + path, averror);
}

} // namespace

Result<OutputContext> openFragmented(const Path& path, const AVCodecParameters& codec, AVRational timeBase)
{
    setUpLibraries();
    // Never over a file: a take's audio that is still there must be set aside first. The descriptor that
    // created the file is the one written through, so that nothing put in its place by name is ever written.
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returns without deleting anything: the name may belong to a file that was there before. The
    // removal below is used only once this call has created the file.
    if (fd < 0)
        return failure(writeError(path, AVERROR(errno)));
    FileIo io = fileIo(fd, Access::write);
    auto removeOnFailure = [&](int averror) {
        ::unlink(local.constData());
        return failure(writeError(path, averror));
    };
    if (!io)
        return removeOnFailure(AVERROR(ENOMEM));

    AVFormatContext* raw = nullptr;
    int status = avformat_alloc_output_context2(&raw, nullptr, "ipod", local.constData());
    if (status < 0 || !raw)
        return removeOnFailure(status < 0 ? status : AVERROR(ENOMEM));
    OutputContext output(raw);
    output->pb = io.release();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        return removeOnFailure(AVERROR(ENOMEM));
    stream->time_base = timeBase;
    if ((status = avcodec_parameters_copy(stream->codecpar, &codec)) < 0)
        return removeOnFailure(status);
    // Zero lets the muxer choose the tag that suits its own container.
    stream->codecpar->codec_tag = 0;
    // Fragments instead of one index at the end: the file is readable up to its last whole fragment at any
    // moment. Every write goes straight to the file.
    output->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "empty_moov+delay_moov+default_base_moof", 0);
    // The muxer counts this in microseconds: 0.5 s becomes 500000.
    av_dict_set_int(&options, "frag_duration", int64_t(FfmpegWriter::fragmentSeconds * 1'000'000), 0);
    status = avformat_write_header(output.get(), &options);
    // The header call leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (status < 0) {
        output.reset();
        return removeOnFailure(status);
    }
    avio_flush(output->pb);
    return output;
}

Result<std::unique_ptr<AudioWriter>> FfmpegWriter::create(const Path& path)
{
    setUpLibraries();
    auto state = std::make_unique<State>();
    state->path = path;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return failure(writeError(path, AVERROR_ENCODER_NOT_FOUND));
    state->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = state->encoder.get();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = AudioFiles::writerRate;
    av_channel_layout_default(&encoder->ch_layout, AudioFiles::writerChannels);
    encoder->bit_rate = AudioFiles::writerBitRate;
    encoder->time_base = AVRational{1, AudioFiles::writerRate};
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the M4A index carries the decoder's set-up
    // The encoder is opened before the file is created, so a failure here leaves nothing on disk.
    // Opening also fills in the frame size and the set-up data that are copied into the parameters
    // next.
    int status = avcodec_open2(encoder, codec, nullptr);
    if (status < 0)
        return failure(writeError(path, status));
    std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> parameters(
        avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    if ((status = avcodec_parameters_from_context(parameters.get(), encoder)) < 0)
        return failure(writeError(path, status));
    auto output = openFragmented(path, *parameters, encoder->time_base);
    if (!output)
        return failure(output.error());
    state->output = std::move(*output);
    state->stream = state->output->streams[0];
    // From here on the file exists and is this call's to remove; openFragmented has cleaned up
    // after its own failures.
    auto removeOnFailure = [&](int averror) {
        state->output.reset();
        ::unlink(QFile::encodeName(path).constData());
        return failure(writeError(path, averror));
    };

    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    state->frame->format = AV_SAMPLE_FMT_FLTP;
    state->frame->sample_rate = AudioFiles::writerRate;
    state->frame->nb_samples = encoder->frame_size;
    av_channel_layout_copy(&state->frame->ch_layout, &encoder->ch_layout);
    // The buffer is sized from the format, sample count and layout set just above, so they must
    // come first.
    if ((status = av_frame_get_buffer(state->frame.get(), 0)) < 0)
        return removeOnFailure(status);
    state->pending.reserve(size_t(encoder->frame_size) * 2);
    return std::unique_ptr<AudioWriter>(new FfmpegWriter(std::move(state)));
}

FfmpegWriter::FfmpegWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}

// The result of the ending is dropped here; a caller that needs to know whether it worked has to
// call finish itself.
FfmpegWriter::~FfmpegWriter()
{
    // A writer dropped without an ending keeps what it wrote: closing it properly loses nothing.
    if (m_state->phase == State::Phase::writing)
        (void)finish();
}

Result<void> FfmpegWriter::append(std::span<const float> samples)
{
    State& s = *m_state;
    if (s.phase != State::Phase::writing)
        return failure(Error{AudioFileError::domain, AudioFileError::cannotWrite,
                             QStringLiteral("The audio file is no longer being written.")});
    const int frameSize = s.encoder->frame_size;
    s.pending.insert(s.pending.end(), samples.begin(), samples.end());
    // Counts the samples as soon as they are taken in, so frames() includes those still waiting in
    // pending.
    s.appended += qint64(samples.size());
    size_t used = 0;
    Result<void> status;
    // With a frame size of 1024, 2500 samples give two whole frames and leave 452 for the next
    // append or for finish.
    while (status && s.pending.size() - used >= size_t(frameSize)) {
        status = s.encode(s.pending.data() + used, frameSize);
        used += size_t(frameSize);
    }
    // Erased once after the loop, so the remainder moves only once. After an error the frame that
    // failed is dropped too.
    s.pending.erase(s.pending.begin(), s.pending.begin() + qsizetype(used));
    if (!status)
        s.phase = State::Phase::failed;
    return status;
}

// Calling this again, or after cancel, does nothing and reports success. After a failed append it
// still ends and closes the file, but returns an error.
Result<void> FfmpegWriter::finish()
{
    State& s = *m_state;
    if (s.phase == State::Phase::finished)
        return {};
    const bool failedBefore = s.phase == State::Phase::failed;
    s.phase = State::Phase::finished;
    // Must be set before the last frame is encoded, since writePackets shortens durations only
    // while this is true.
    s.ending = true;
    Result<void> status;
    if (!failedBefore && !s.pending.empty())
        status = s.encode(s.pending.data(), int(s.pending.size()));
    s.pending.clear();
    if (status) {
        // A null frame tells the encoder that no more sound comes, and writePackets then collects
        // what it still held.
        if (const int sent = avcodec_send_frame(s.encoder.get(), nullptr); sent < 0)
            status =
                failure(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not encode the sound"), sent));
        else
            status = s.writePackets();
    }
    // The trailer is written even after an error, and before the close because it still writes
    // through the same I/O. Of several errors the earliest is reported: encoding, an earlier
    // append, the trailer, then the close.
    const int trailer = av_write_trailer(s.output.get());
    const int closed = closeFileIo(s.output->pb);
    if (!status)
        return status;
    if (failedBefore)
        return failure(Error{AudioFileError::domain, AudioFileError::cannotWrite,
                             QStringLiteral("Writing ") + s.path + QStringLiteral(" failed before it ended.")});
    if (trailer < 0)
        return failure(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not end ") + s.path, trailer));
    if (closed < 0)
        return failure(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not close ") + s.path, closed));
    return {};
}

// Drops the pending sound and deletes the file, also after a failed append. Once finish has run
// this does nothing, so a finished file stays.
void FfmpegWriter::cancel()
{
    State& s = *m_state;
    if (s.phase == State::Phase::finished)
        return;
    // Keeps the destructor from calling finish on a file that is already closed.
    s.phase = State::Phase::finished;
    (void)closeFileIo(s.output->pb);
    ::unlink(QFile::encodeName(s.path).constData());
}

qint64 FfmpegWriter::frames() const { return m_state->appended; }

const Path& FfmpegWriter::path() const { return m_state->path; }

} // namespace tolva::media
