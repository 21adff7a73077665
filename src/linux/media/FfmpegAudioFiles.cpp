#include "linux/media/FfmpegAudioFiles.h"

#include "linux/media/FfmpegJoin.h"
#include "linux/media/FfmpegReader.h"
#include "linux/media/FfmpegWriter.h"

#include <QFile>

namespace tolva {

Result<std::unique_ptr<AudioWriter>> FfmpegAudioFiles::createWriter(const Path& path)
{
    return media::FfmpegWriter::create(path);
}

Result<AudioInfo> FfmpegAudioFiles::info(const Path& path)
{
    // Decoding is the one count that is right for a file cut off mid-take, whose header knows no length.
    auto decoded = media::decodeNarration(path, writerRate, media::Samples::countOnly);
    if (!decoded)
        return failure(decoded.error());
    return AudioInfo{decoded->duration(), decoded->sourceRate, decoded->channels};
}

Result<HeardAudio> FfmpegAudioFiles::readForRecognition(const Path& path)
{
    auto decoded = media::decodeNarration(path, HeardAudio::rate, media::Samples::keep);
    if (!decoded)
        return failure(decoded.error());
    return HeardAudio{std::move(decoded->samples), decoded->start + decoded->duration()};
}

Result<std::vector<double>> FfmpegAudioFiles::join(const std::vector<Path>& parts, const Path& output)
{
    // Copying the packets keeps the sound as it was recorded and takes a moment; parts that cannot be copied
    // into one stream are decoded and encoded once more.
    if (auto copied = media::copyParts(parts, output))
        return copied;
    return reencode(parts, output);
}

Result<std::vector<double>> FfmpegAudioFiles::reencode(const std::vector<Path>& parts, const Path& output)
{
    auto writer = createWriter(output);
    if (!writer)
        return failure(writer.error());
    auto giveUp = [&](Error error) {
        (*writer)->cancel();
        return failure(std::move(error));
    };
    std::vector<double> durations;
    for (const Path& part : parts) {
        auto decoded = media::decodeNarration(part, writerRate, media::Samples::keep);
        if (!decoded)
            return giveUp(decoded.error());
        // A part's sound starts at its first sample: a lead of silence in another recorder's file stays out.
        const auto skip = std::min(decoded->samples.size(), size_t(std::llround(decoded->start * writerRate)));
        const std::span<const float> sound(decoded->samples.data() + skip, decoded->samples.size() - skip);
        if (sound.empty())
            return giveUp(Error{AudioFileError::domain, AudioFileError::noSound,
                                QStringLiteral("There is no sound in ") + part + QStringLiteral(".")});
        if (auto appended = (*writer)->append(sound); !appended)
            return giveUp(appended.error());
        durations.push_back(double(sound.size()) / writerRate);
    }
    if (auto finished = (*writer)->finish(); !finished) {
        QFile::remove(output);
        return failure(finished.error());
    }
    return durations;
}

} // namespace tolva
