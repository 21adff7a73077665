#pragma once

#include "platform/Transcriber.h"

#include <QString>

#include <array>
#include <memory>
#include <span>
#include <vector>

namespace tolva::recognizer {

/// The state of one stream as the voice detector follows it.
struct VoiceTrack {
    std::array<float, 128> h{};
    std::array<float, 128> c{};
    std::array<float, 64> context{};  ///< the last samples before the next frame
    std::vector<float> pending;       ///< samples not yet a whole frame
    std::vector<float> probabilities; ///< one per frame of 512 samples, from the stream's start
};

/// Silero's voice detector, read by OpenVINO from its ONNX file: one probability of voice per 512
/// samples (32 ms), each frame seen with the 64 samples before it. Not for two threads at once.
class VoiceDetector {
public:
    static constexpr int frameSamples = 512;
    static constexpr int contextSamples = 64;
    static constexpr double frameSeconds = frameSamples / 16000.0;
    static constexpr float threshold = 0.5f;

    [[nodiscard]] static Result<std::unique_ptr<VoiceDetector>> load(const QString& onnxFile);
    ~VoiceDetector();

    /// Adds 16 kHz samples to `track`, appending a probability for every frame they complete.
    void push(VoiceTrack& track, std::span<const float> samples);

    /// Seconds of voice among `probabilities` between `start` and `end` seconds.
    [[nodiscard]] static double voicedSeconds(const std::vector<float>& probabilities, double start, double end);

    /// Ends each word where the detector last heard voice within it. The model lets a word's end
    /// run on into the silence after it, and spoken commands depend on the pauses between words.
    /// A word without any voice the detector heard keeps its times.
    static void trimToVoice(std::vector<SpokenWord>& words, const std::vector<float>& probabilities);

    /// Drops the words the detector heard nothing of, not even faintly, though they last long enough to be heard.
    /// In a pause after a stretch it skipped, the model now and then writes a word said earlier.
    static void dropUnheard(std::vector<SpokenWord>& words, const std::vector<float>& probabilities);

    /// The file shipped with the program, found beside the running executable.
    [[nodiscard]] static QString installedFile();

private:
    /// The most frames read at once: 4 s.
    static constexpr std::size_t largestPiece = 128;

    VoiceDetector();
    /// Reads whole frames, a number of them that is a power of two, and carries the state on.
    void readFrames(VoiceTrack& track, std::span<const float> samples);
    struct Network;
    std::unique_ptr<Network> m_network;
};

} // namespace tolva::recognizer
