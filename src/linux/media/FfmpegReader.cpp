#include "linux/media/FfmpegReader.h"

#include "base/Files.h"
#include "linux/media/FfmpegHandles.h"
#include "platform/AudioFiles.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <QFile>

#include <cmath>
#include <optional>

namespace tolva::media {

Result<int> narrationTrack(const AVFormatContext& input)
{
    int only = -1;
    int audioTracks = 0;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVCodecParameters* codec = input.streams[i]->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (codec->ch_layout.nb_channels == 1)
            return int(i);
        only = int(i);
        ++audioTracks;
    }
    if (audioTracks == 1)
        return only;
    return failure(Error{AudioFileError::domain, AudioFileError::noNarration, AudioFileError::noNarrationMessage});
}

namespace {

Error openError(const Path& path, int averror)
{
    return fileError(AudioFileError::cannotOpen, QStringLiteral("Could not open ") + path, averror);
}

Error damagedError(const Path& path, const QString& why)
{
    return {AudioFileError::domain, AudioFileError::damaged,
            QStringLiteral("Could not decode ") + path + QStringLiteral(": ") + why};
}

/// The containers of the files Tolva reads: its own M4A and a recorder's MP4, the Matroska or WebM other
/// recorders write, and WAV. No other demuxer ever sees a file.
constexpr const char* readFormats = "mov,matroska,wav";

/// A demuxer that asks for another file (a playlist's entries, a reference in an index) is refused it.
int refuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

} // namespace

Result<InputContext> openInput(const Path& path)
{
    setUpLibraries();
    // Opened as every record is, without blocking and regular files only; the libraries read the descriptor
    // and never open anything by name.
    auto opened = Files::openForReading(path, Files::mediaLimit);
    if (!opened)
        return failure(Error{AudioFileError::domain, AudioFileError::cannotOpen, opened.error().message});
    FileIo io = fileIo(*opened, Access::read);
    AVFormatContext* raw = avformat_alloc_context();
    if (!io || !raw) {
        avformat_free_context(raw);
        return failure(openError(path, AVERROR(ENOMEM)));
    }
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = refuseOtherFiles;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", readFormats, 0);
    const QByteArray local = QFile::encodeName(path);
    // On failure the context is freed, the I/O is still ours.
    int status = avformat_open_input(&raw, local.constData(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0)
        return failure(openError(path, status));
    (void)io.release(); // the context's from here on
    InputContext input(raw);
    if ((status = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return failure(openError(path, status));
    return input;
}

namespace {

/// Turns decoded frames into mono float at the target rate. The resampler is made for the format of the frame
/// in front of it, and made anew when a frame comes in another format, rate or channel layout: files joined end
/// to end may change any of them part-way.
class Converter {
public:
    Converter(int rate, Samples keep) : m_rate(rate), m_keep(keep) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { av_channel_layout_uninit(&m_layout); }

    /// Converts the frame's samples from `skip` on.
    Result<void> add(const AVFrame& frame, int skip, std::vector<float>& out)
    {
        if (m_keep == Samples::countOnly || skip >= frame.nb_samples)
            return {};
        if (!m_resampler || !sameInput(frame)) {
            // What the last resampler still holds belongs before this frame's sound.
            if (auto flushed = flush(out); !flushed)
                return flushed;
            if (auto made = make(frame); !made)
                return made;
        }
        const auto format = AVSampleFormat(frame.format);
        const int planes = av_sample_fmt_is_planar(format) ? frame.ch_layout.nb_channels : 1;
        const int step = av_get_bytes_per_sample(format) * (planes == 1 ? frame.ch_layout.nb_channels : 1);
        std::vector<const uint8_t*> from(static_cast<size_t>(planes), nullptr);
        for (int p = 0; p < planes; ++p)
            from[size_t(p)] = frame.extended_data[p] + ptrdiff_t(skip) * step;
        return convert(from.data(), frame.nb_samples - skip, out);
    }

    Result<void> flush(std::vector<float>& out)
    {
        if (!m_resampler)
            return {};
        return convert(nullptr, 0, out);
    }

private:
    [[nodiscard]] bool sameInput(const AVFrame& frame) const
    {
        return frame.format == m_format && frame.sample_rate == m_inputRate &&
               av_channel_layout_compare(&frame.ch_layout, &m_layout) == 0;
    }

    Result<void> make(const AVFrame& frame)
    {
        m_resampler.reset();
        av_channel_layout_uninit(&m_layout);
        SwrContext* raw = nullptr;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        int status = av_channel_layout_copy(&m_layout, &frame.ch_layout);
        if (status >= 0)
            status = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, m_rate, &m_layout,
                                         AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        if (status >= 0)
            status = swr_init(raw);
        m_resampler.reset(raw);
        if (status < 0) {
            m_resampler.reset();
            return failure(fileError(AudioFileError::damaged, QStringLiteral("Could not convert the sound"), status));
        }
        m_format = frame.format;
        m_inputRate = frame.sample_rate;
        return {};
    }

    Result<void> convert(const uint8_t** in, int count, std::vector<float>& out)
    {
        const int room = swr_get_out_samples(m_resampler.get(), count);
        if (room <= 0)
            return {};
        const size_t before = out.size();
        out.resize(before + size_t(room));
        auto* target = reinterpret_cast<uint8_t*>(out.data() + before);
        const int made = swr_convert(m_resampler.get(), &target, room, in, count);
        if (made < 0) {
            out.resize(before);
            return failure(fileError(AudioFileError::damaged, QStringLiteral("Could not convert the sound"), made));
        }
        out.resize(before + size_t(made));
        return {};
    }

    int m_rate;
    Samples m_keep;
    Resampler m_resampler;
    // The input the resampler was made for.
    int m_format = -1;
    int m_inputRate = 0;
    AVChannelLayout m_layout{};
};

/// The rates of sound a recording may have; outside them a file would ask for more samples than it holds.
constexpr int lowestRate = 8000;
constexpr int highestRate = 192000;

/// Whether the decoder gave a frame of sound that can be converted at all.
bool usable(const AVFrame& frame)
{
    return frame.nb_samples >= 0 && frame.sample_rate >= lowestRate && frame.sample_rate <= highestRate &&
           frame.format >= 0 && frame.format < AV_SAMPLE_FMT_NB && frame.ch_layout.nb_channels > 0 &&
           av_channel_layout_check(&frame.ch_layout) && frame.extended_data;
}

} // namespace

Result<Decoded> decodeNarration(const Path& path, int rate, Samples keep)
{
    auto opened = openInput(path);
    if (!opened)
        return failure(opened.error());
    InputContext input = std::move(*opened);
    int status = 0;
    auto track = narrationTrack(*input);
    if (!track)
        return failure(track.error());
    AVStream* stream = input->streams[*track];
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == *track ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return failure(damagedError(path, QStringLiteral("no decoder for its sound")));
    CodecContext decoder(avcodec_alloc_context3(codec));
    if ((status = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0 ||
        (status = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return failure(fileError(AudioFileError::damaged, QStringLiteral("Could not decode ") + path, status));
    decoder->pkt_timebase = stream->time_base;

    Decoded out;
    out.channels = stream->codecpar->ch_layout.nb_channels;
    out.sourceRate = stream->codecpar->sample_rate;
    Converter converter(rate, keep);
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    bool firstFrame = true;
    double firstTime = 0.0; // of the first sample kept, on the file's timeline
    // Where the track says its sound ends: the last packet's duration counts only the sound in it.
    std::optional<double> soundEnd;
    if (stream->start_time != AV_NOPTS_VALUE && stream->duration > 0)
        soundEnd = (double(stream->start_time) + double(stream->duration)) * av_q2d(stream->time_base);
    int badPackets = 0;
    int goodPackets = 0;

    auto drain = [&]() -> Result<void> {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return {};
            if (got < 0)
                return failure(fileError(AudioFileError::damaged, QStringLiteral("Could not decode ") + path, got));
            if (!usable(*frame))
                return failure(damagedError(path, QStringLiteral("its sound has no format that can be read")));
            // Samples before the file's zero are the encoder's lead-in (a file whose index carries no edit
            // list shows them with negative times): they are no part of the sound.
            int lead = 0;
            if (frame->pts != AV_NOPTS_VALUE && frame->pts < 0)
                lead = int(std::llround(std::clamp(-double(frame->pts) * av_q2d(stream->time_base) * frame->sample_rate,
                                                   0.0, double(frame->nb_samples))));
            if (lead >= frame->nb_samples) {
                av_frame_unref(frame.get());
                continue;
            }
            if (firstFrame) {
                firstFrame = false;
                out.sourceRate = frame->sample_rate;
                if (frame->pts != AV_NOPTS_VALUE && frame->pts > 0)
                    firstTime = double(frame->pts) * av_q2d(stream->time_base);
                // Another recorder's track may begin after the file's zero; its silence before is kept, so
                // that times read from the samples are times in the file.
                if (frame->pts != AV_NOPTS_VALUE && frame->pts > 0) {
                    const double start = double(frame->pts) * av_q2d(stream->time_base);
                    const double origin =
                        input->start_time != AV_NOPTS_VALUE ? double(input->start_time) / AV_TIME_BASE : 0.0;
                    const double begins = start - std::max(origin, 0.0);
                    out.start = std::isfinite(begins) ? std::clamp(begins, 0.0, 3600.0) : 0.0;
                }
            }
            // Counted at the rate of the first frame, whatever the rate of this one.
            const int kept = frame->nb_samples - lead;
            out.sourceFrames += frame->sample_rate == out.sourceRate
                                    ? kept
                                    : std::llround(double(kept) * out.sourceRate / frame->sample_rate);
            if (auto added = converter.add(*frame, lead, out.samples); !added)
                return added;
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        status = av_read_frame(input.get(), packet.get());
        if (status < 0)
            break; // the end, or a cut in the file: what came before stands
        if (packet->stream_index != *track || (packet->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(packet.get()); // a packet cut short where the file ends is no sound
            continue;
        }
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0) {
            ++badPackets; // one damaged packet costs its few milliseconds, not the file
            continue;
        }
        ++goodPackets;
        if (auto drained = drain(); !drained)
            return failure(drained.error());
    }
    if (avcodec_send_packet(decoder.get(), nullptr) >= 0) {
        if (auto drained = drain(); !drained)
            return failure(drained.error());
    }
    if (auto flushed = converter.flush(out.samples); !flushed)
        return failure(flushed.error());
    if (goodPackets == 0 && badPackets > 0)
        return failure(damagedError(path, QStringLiteral("none of its sound could be decoded")));
    if (status != AVERROR_EOF && goodPackets == 0)
        return failure(fileError(AudioFileError::damaged, QStringLiteral("Could not read ") + path, status));
    // The last frame's padding: a little over what the track says is sound. More than two frames over means
    // the durations cannot be trusted, and the samples stand.
    if (soundEnd && out.sourceRate > 0) {
        const auto frames = qint64(std::llround((*soundEnd - firstTime) * out.sourceRate));
        if (frames >= 0 && frames < out.sourceFrames && out.sourceFrames - frames <= 2048)
            out.sourceFrames = frames;
    }
    if (keep == Samples::keep) {
        // The silence before the track's first sound goes in front once, into a buffer of the whole length: a
        // file may claim its sound begins an hour in. The resampler's rounding may leave a sample more or less;
        // the samples cover the sound exactly.
        const auto total = size_t(std::llround((out.start + out.duration()) * rate));
        std::vector<float> whole;
        whole.reserve(total);
        whole.resize(std::min(total, size_t(std::llround(out.start * rate))), 0.0f);
        const size_t sound = std::min(out.samples.size(), total - whole.size());
        whole.insert(whole.end(), out.samples.begin(), out.samples.begin() + ptrdiff_t(sound));
        whole.resize(total, 0.0f);
        out.samples = std::move(whole);
    }
    return out;
}

} // namespace tolva::media
