#pragma once

#include <array>

namespace tolva::CaptureFlow {

/// Tells voice from room noise by level alone: it learns the stretch's noise floor as a low quantile of the
/// levels heard, and counts a buffer as voice when it stands a margin above that floor for a short while.
/// One lives for one stretch.
class VoiceRun {
public:
    /// Takes one buffer's level (dB, 0 the loudest) and duration; true when the buffer is voice.
    bool hear(float db, double seconds);
    [[nodiscard]] float floor() const;

    [[nodiscard]] float peak() const { return m_peak; }
    [[nodiscard]] bool voiced() const { return m_voiced; }
    [[nodiscard]] double longest() const { return m_longest; }

private:
    std::array<int, 161> m_bins{};
    int m_counted = 0;
    double m_countedFor = 0;
    double m_heardFor = 0;
    double m_loudFor = 0;
    double m_longest = 0;
    float m_peak = -160;
    bool m_voiced = false;
};

} // namespace tolva::CaptureFlow
