#pragma once

#include <array>

namespace tolva::CaptureFlow {

/// Tells voice from room noise by level alone: it learns the stretch's noise floor as a low quantile of the
/// levels heard, and counts a buffer as voice when it stands a margin above that floor for a short while.
/// One lives for one stretch.
class VoiceRun {
public:
    /// Takes one buffer's level (dB, 0 the loudest) and duration; true when the buffer is voice. A buffer shorter
    /// than a few milliseconds is judged together with the ones that follow it, and is voice as the last judged
    /// one was: the sound server hands over a sample or two at the end of its ring, whose level says nothing.
    bool hear(float db, double seconds);
    [[nodiscard]] float floor() const;

    [[nodiscard]] float peak() const { return m_peak; }
    [[nodiscard]] bool voiced() const { return m_voiced; }
    [[nodiscard]] double longest() const { return m_longest; }

private:
    bool judge(float level, double step);

    std::array<int, 161> m_bins{};
    double m_pooledEnergy = 0; ///< mean square times seconds of the pieces not judged yet
    double m_pooledFor = 0;
    bool m_lastVoice = false;
    int m_counted = 0;
    double m_countedFor = 0;
    double m_heardFor = 0;
    double m_loudFor = 0;
    double m_longest = 0;
    float m_peak = -160;
    bool m_voiced = false;
};

} // namespace tolva::CaptureFlow
