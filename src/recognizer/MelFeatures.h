#pragma once

#include <span>
#include <vector>

namespace tolva::recognizer {

/// The model's input: log-mel frames of 16 kHz mono audio, one every 10 ms, each band normalised
/// over the frames of the one window that is read.
class MelFeatures {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int hop = 160;
    static constexpr int windowLength = 400;
    static constexpr int fftSize = 512;
    static constexpr int bands = 128;

    MelFeatures();

    /// Frames of `samples`, row-major [frames × bands]; `frames` receives their number, which is
    /// samples / hop (rounded down). Fewer than two frames give none: a band's deviation needs two.
    [[nodiscard]] std::vector<float> compute(std::span<const float> samples, int* frames) const;

    /// The filter bank, [bands × (fftSize / 2 + 1)]: Slaney's mel scale, area-normalised.
    [[nodiscard]] const std::vector<float>& filterBank() const { return m_filters; }

private:
    std::vector<float> m_window;
    std::vector<float> m_filters;
    std::vector<int> m_firstBin; // first and last bin with a weight, per band
    std::vector<int> m_lastBin;
};

} // namespace tolva::recognizer
