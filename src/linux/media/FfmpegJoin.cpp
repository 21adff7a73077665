#include "linux/media/FfmpegJoin.h"

#include "linux/media/FfmpegReader.h"
#include "linux/media/FfmpegWriter.h"
#include "platform/AudioFiles.h"

#include <QFile>

#include <cstring>
#include <optional>

namespace tolva::media {
namespace {

Error refused(const Path& part, const QString& why)
{
    return {AudioFileError::domain, AudioFileError::cannotWrite, part + QStringLiteral(" cannot be copied: ") + why};
}

/// Whether packets of `b` can follow packets of `a` in one stream.
bool sameFormat(const AVCodecParameters& a, const AVCodecParameters& b)
{
    return a.codec_id == b.codec_id && a.sample_rate == b.sample_rate &&
           a.ch_layout.nb_channels == b.ch_layout.nb_channels && a.extradata_size == b.extradata_size &&
           (a.extradata_size == 0 || std::memcmp(a.extradata, b.extradata, size_t(a.extradata_size)) == 0);
}

} // namespace

Result<std::vector<double>> copyParts(const std::vector<Path>& parts, const Path& output)
{
    if (parts.empty())
        return failure(refused(output, QStringLiteral("there is nothing to join")));
    std::vector<InputContext> inputs;
    std::vector<int> tracks;
    for (const Path& part : parts) {
        auto input = openInput(part);
        if (!input)
            return failure(input.error());
        auto track = narrationTrack(**input);
        if (!track)
            return failure(track.error());
        const AVCodecParameters& codec = *(*input)->streams[*track]->codecpar;
        if (codec.codec_id != AV_CODEC_ID_AAC || codec.sample_rate <= 0)
            return failure(refused(part, QStringLiteral("its sound is not AAC")));
        if (!inputs.empty() && !sameFormat(*inputs.front()->streams[tracks.front()]->codecpar, codec))
            return failure(refused(part, QStringLiteral("its format differs from the first part's")));
        inputs.push_back(std::move(*input));
        tracks.push_back(*track);
    }

    const AVCodecParameters& first = *inputs.front()->streams[tracks.front()]->codecpar;
    const int rate = first.sample_rate;
    const AVRational samples{1, rate};
    auto opened = openFragmented(output, first, samples);
    if (!opened)
        return failure(opened.error());
    OutputContext out = std::move(*opened);
    auto giveUp = [&](Error error) {
        out.reset();
        QFile::remove(output);
        return failure(std::move(error));
    };

    std::vector<double> durations;
    int64_t offset = 0; // where the current part begins in the joined stream, in samples
    Packet packet(av_packet_alloc());
    for (size_t k = 0; k < inputs.size(); ++k) {
        AVStream* stream = inputs[k]->streams[tracks[k]];
        const bool last = k + 1 == inputs.size();
        // The true end of the part's sound, which its last packet may run past.
        std::optional<int64_t> soundEnd;
        if (stream->start_time != AV_NOPTS_VALUE && stream->duration > 0)
            soundEnd = av_rescale_q(stream->start_time, stream->time_base, samples) +
                       av_rescale_q(stream->duration, stream->time_base, samples);
        int64_t end = 0;
        while (av_read_frame(inputs[k].get(), packet.get()) >= 0) { // a cut in the file ends the part there
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                av_packet_unref(packet.get()); // the cut of a file whose writer died: the part ends before it
                break;
            }
            if (packet->stream_index != tracks[k] || packet->pts == AV_NOPTS_VALUE) {
                av_packet_unref(packet.get());
                continue;
            }
            const int64_t at = av_rescale_q(packet->pts, stream->time_base, samples);
            int64_t length = packet->duration > 0 ? av_rescale_q(packet->duration, stream->time_base, samples)
                                                  : int64_t(first.frame_size > 0 ? first.frame_size : 1024);
            // The first part keeps its lead-in, which readers leave out by its negative time; a later part's
            // would sound in the middle of the joined sound.
            if (at < 0 && k > 0) {
                av_packet_unref(packet.get());
                continue;
            }
            if (last && soundEnd && at + length > *soundEnd && *soundEnd > at)
                length = *soundEnd - at;
            packet->pts = packet->dts = offset + at;
            packet->duration = length;
            packet->stream_index = 0;
            packet->pos = -1;
            end = std::max(end, at + length);
            // Unlike the interleaving writer, av_write_frame leaves the packet's data with us.
            const int wrote = av_write_frame(out.get(), packet.get());
            av_packet_unref(packet.get());
            if (wrote < 0)
                return giveUp(
                    fileError(AudioFileError::cannotWrite, QStringLiteral("Could not write ") + output, wrote));
        }
        if (end <= 0)
            return giveUp(Error{AudioFileError::domain, AudioFileError::noSound,
                                QStringLiteral("There is no sound in ") + parts[k] + QStringLiteral(".")});
        durations.push_back(double(end) / rate);
        offset += end;
    }
    if (const int trailer = av_write_trailer(out.get()); trailer < 0)
        return giveUp(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not end ") + output, trailer));
    if (const int closed = closeFileIo(out->pb); closed < 0)
        return giveUp(fileError(AudioFileError::cannotWrite, QStringLiteral("Could not close ") + output, closed));
    return durations;
}

} // namespace tolva::media
