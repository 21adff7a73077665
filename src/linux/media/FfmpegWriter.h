#pragma once

#include "platform/AudioFiles.h"

#include "linux/media/FfmpegHandles.h"

#include <memory>

namespace tolva::media {

/// Creates `path`, which must not exist yet, as an M4A of one audio stream of `codec`, written in fragments
/// that reach the file as soon as each is complete; the header is written. On failure no file is left.
[[nodiscard]] Result<OutputContext> openFragmented(const Path& path, const AVCodecParameters& codec,
                                                   AVRational timeBase);

/// AAC at 48 kHz, mono, 96 kbit/s, in an M4A file written as a series of fragments of half a second. Each
/// fragment reaches the file as soon as it is complete, so a killed process loses at most the fragment it was
/// filling and what the encoder still held.
class FfmpegWriter final : public AudioWriter {
public:
    [[nodiscard]] static Result<std::unique_ptr<AudioWriter>> create(const Path& path);
    ~FfmpegWriter() override;

    [[nodiscard]] Result<void> append(std::span<const float> samples) override;
    [[nodiscard]] Result<void> finish() override;
    void cancel() override;
    [[nodiscard]] qint64 frames() const override;
    [[nodiscard]] const Path& path() const override;

    /// Seconds of sound in one fragment.
    static constexpr double fragmentSeconds = 0.5;

    struct State;

private:
    explicit FfmpegWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace tolva::media
