/*
 * Pools short buffers until they are long enough to judge, then files each judged level in a
 * histogram of whole decibels. The noise floor read back from that histogram sets the threshold
 * for the same buffer. Nothing resets the histogram, so a new stretch needs a new object.
 */
#include "dictation/VoiceRun.h"

#include "dictation/CaptureFlow.h"

#include <algorithm>
#include <cmath>

namespace tolva::CaptureFlow {
namespace {

// Buffers of the first 0.3 s are skipped; the billionth keeps a buffer that ends exactly there out.
constexpr double skipUntil = floorSkip + 1e-9;
// The sustain less a billionth, so that two buffers of 0.05 s make a run of 0.1 s.
constexpr double sustainFrom = voiceSustain - 1e-9;

} // namespace

bool VoiceRun::hear(float db, double seconds)
{
    const double step = seconds > 0 ? seconds : 0;
    const float level = std::isfinite(db) ? std::clamp(db, -160.0f, 0.0f) : -160.0f;
    // A long buffer that finds pieces pending joins them, so time is judged in order.
    if (m_pooledFor == 0 && step >= levelPiece) {
        m_lastVoice = judge(level, step);
        return m_lastVoice;
    }
    // Levels are averaged as power over time: equal spans at 0 and -20 dB pool to about -3 dB, not
    // -10.
    m_pooledEnergy += std::pow(10.0, static_cast<double>(level) / 10) * step;
    m_pooledFor += step;
    if (m_pooledFor < levelPiece)
        return m_lastVoice;
    const double meanSquare = m_pooledEnergy / m_pooledFor;
    const double pooledFor = m_pooledFor;
    m_pooledEnergy = 0;
    m_pooledFor = 0;
    const float pooled = meanSquare > 0 ? static_cast<float>(10 * std::log10(meanSquare)) : -160.0f;
    m_lastVoice = judge(std::max(pooled, -160.0f), pooledFor);
    return m_lastVoice;
}

bool VoiceRun::judge(float level, double step)
{
    m_peak = std::max(m_peak, level);
    m_heardFor += step;
    if (level > digitalSilence && m_heardFor > skipUntil) {
        const double rounded = std::round(-static_cast<double>(level));
        const int index = static_cast<int>(std::clamp(rounded, 0.0, 160.0));
        ++m_bins[static_cast<size_t>(index)];
        ++m_counted;
        m_countedFor += step;
    }
    const bool loud = level >= floor() + voiceMargin;
    // One judged buffer below the threshold restarts the run.
    m_loudFor = loud ? m_loudFor + step : 0;
    m_longest = std::max(m_longest, m_loudFor);
    const bool voice = loud && m_loudFor >= sustainFrom;
    if (voice)
        m_voiced = true;
    return voice;
}

float VoiceRun::floor() const
{
    if (m_counted <= 0)
        return floorCeiling;
    // At least 1, since a target of 0 would be met by an empty bin at -160 dB.
    const int target = std::max(1, static_cast<int>(m_counted * floorQuantile));
    float candidate = floorCeiling;
    int sum = 0;
    // Bins hold negated levels, so counting down from 160 goes from quietest to loudest.
    for (int index = 160; index >= 0; --index) {
        sum += m_bins[static_cast<size_t>(index)];
        if (sum >= target) {
            candidate = static_cast<float>(-index);
            break;
        }
    }
    if (m_countedFor < floorWarm)
        return std::min(floorCeiling, candidate);
    return candidate;
}

} // namespace tolva::CaptureFlow
