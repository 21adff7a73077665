// The reader of sound and video: a capture's audio, or another recorder's video, as any program may have left it
// in the library. Its sound is read for recognition and counted, and a frame of its video is taken for a mark.
#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "linux/media/FfmpegAudioFiles.h"
#include "linux/media/FfmpegVideoFrames.h"

#include <cmath>

using namespace tolva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const Path file = Paths::join(fuzz::folder(), QStringLiteral("video.mp4"));
    fuzz::put(QStringLiteral("video.mp4"), fuzz::bytes(data, size).toByteArray());
    FfmpegAudioFiles files;
    if (const auto heard = files.readForRecognition(file)) {
        fuzz::check(std::isfinite(heard->duration) && heard->duration >= 0, "the sound has a length");
        // The samples cover the sound exactly, whatever formats its frames came in.
        fuzz::check(heard->samples.size() == size_t(std::llround(heard->duration * HeardAudio::rate)),
                    "the samples cover the sound");
    }
    if (const auto info = files.info(file))
        fuzz::check(std::isfinite(info->duration) && info->duration >= 0, "the count has a length");
    FfmpegVideoFrames video;
    if (const auto frame = video.frame(file, 0.5, 0.1))
        fuzz::check(!frame->isNull(), "a frame given has pixels");
    return 0;
}
