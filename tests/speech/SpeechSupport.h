#pragma once

// What the speech tests and benchmarks share: the prepared model's folder, audio at the microphone's rate,
// and live takes fed as the microphone feeds them.

#include "platform/AudioFiles.h"
#include "speech/LiveTranscript.h"

#include <QString>

#include <chrono>
#include <vector>

namespace tolva::speechtest {

/// The prepared model: `TOLVA_SPEECH_MODEL` when set, else the account's own.
QString modelFolder();

/// 16 kHz samples at 48 kHz, interpolated; the microphone's resampling filter takes out what that adds.
inline std::vector<float> at48k(const std::vector<float>& samples)
{
    std::vector<float> out(samples.size() * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float a = samples[i], b = i + 1 < samples.size() ? samples[i + 1] : 0.0f;
        out[3 * i] = a;
        out[3 * i + 1] = a + (b - a) / 3.0f;
        out[3 * i + 2] = a + 2.0f * (b - a) / 3.0f;
    }
    return out;
}

/// Feeds 48 kHz samples in 10 ms buffers with host-clock times from `zero`, and finishes.
inline std::optional<LiveOutcome> feedLive(LiveTranscript& live, const std::vector<float>& samples,
                                           double zero = 5000.0)
{
    live.start();
    constexpr std::size_t chunk = 480;
    std::int64_t frames = 0;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const auto n = std::min(chunk, samples.size() - at);
        live.append({zero + double(at) / 48000.0, std::span<const float>(samples).subspan(at, n), 48000,
                     static_cast<std::int64_t>(n)});
        frames += static_cast<std::int64_t>(n);
    }
    const auto outcome = live.finish(frames).wait(std::chrono::minutes(5));
    return outcome ? *outcome : std::nullopt;
}

} // namespace tolva::speechtest
