#pragma once

// What the speech tests and benchmarks share: the prepared model's folder, audio at the microphone's rate,
// and live takes fed as the microphone feeds them.

#include "platform/AudioFiles.h"
#include "platform/Transcriber.h"
#include "speech/LiveTranscript.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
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

/// Where a hesitation goes into 16 kHz `samples`, as a sample: between the two of their `words` nearest the middle,
/// where the sound is faintest near there, since word times are good only to a frame of the model.
inline std::size_t hesitationPoint(const std::vector<float>& samples, const std::vector<SpokenWord>& words)
{
    const double middle = samples.size() / 32000.0;
    double cut = middle, best = 1e9;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const double at = (words[k - 1].end + words[k].start) / 2;
        if (std::abs(at - middle) < best)
            best = std::abs(at - middle), cut = at;
    }
    auto split = static_cast<std::ptrdiff_t>(cut * 16000);
    double faintest = 1e30;
    const auto around = split;
    for (std::ptrdiff_t t = around - 1920; t <= around + 1920; t += 80) {
        if (t < 80 || t + 80 > std::ptrdiff_t(samples.size()))
            continue;
        double energy = 0;
        for (std::ptrdiff_t k = t - 80; k < t + 80; ++k)
            energy += double(samples[std::size_t(k)]) * samples[std::size_t(k)];
        if (energy < faintest)
            faintest = energy, split = t;
    }
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(split, 0, std::ptrdiff_t(samples.size())));
}

/// 16 kHz `samples` with `seconds` of digital silence put in mid-sentence, at their `hesitationPoint`.
inline std::vector<float> withHesitation(const std::vector<float>& samples, const std::vector<SpokenWord>& words,
                                         double seconds)
{
    const auto split = static_cast<std::ptrdiff_t>(hesitationPoint(samples, words));
    std::vector<float> out(samples.begin(), samples.begin() + split);
    out.resize(out.size() + static_cast<std::size_t>(seconds * 16000), 0.0f);
    out.insert(out.end(), samples.begin() + split, samples.end());
    return out;
}

/// The LibriVox clips one after another, each with a hesitation of `seconds` mid-sentence and half a second of
/// quiet after it, at 16 kHz, with what is said in them. Reads each clip whole with `engine` to find its words.
struct Take {
    std::vector<float> samples;
    QString reference;
};
[[nodiscard]] Take hesitantTake(Transcriber& engine, AudioFiles& files, double seconds);

/// Writes 16 kHz samples as a 16-bit WAVE file, for a player.
[[nodiscard]] bool writeWave(const QString& path, const std::vector<float>& samples);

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
    // Fed faster than real time, the work is all still to do: allow it as long as the audio lasts, and more.
    const auto audio = std::chrono::seconds(frames / 48000);
    const auto outcome = live.finish(frames).wait(std::chrono::minutes(5) + audio);
    return outcome ? *outcome : std::nullopt;
}

} // namespace tolva::speechtest
