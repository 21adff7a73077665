#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tolva::recognizer {

/// Audio with every long stretch of near-silence shortened, and the way back from its times to the original's.
/// The model learnt from recorded speech, whose pauses are never that quiet: a window holding a second or more
/// of digital silence, or of the faint noise that pads a window, may lose the speech after it (the checkpoint's
/// own float implementation does the same), and a long stream read whole may stop being heard at all. Shortened
/// to a few tenths of a second, the same pauses are read as pauses.
///
/// Measured on the bench's speech: kept to 0.3 s, with quiet as loud as a thousandth of full scale, the live and
/// file roads had fewest errors; kept to 0.5 s, or with only quieter stretches cut, more.
class ShortenedPauses {
public:
    static constexpr double rate = 16000.0;
    static constexpr double longest = 0.3;     ///< seconds of quiet that a stretch keeps, half at either end
    static constexpr float quietLevel = 1e-3f; ///< the loudest sample of a quiet stretch, -60 dB: no one is heard
    static constexpr std::size_t block = 160;  ///< samples judged together, 10 ms

    explicit ShortenedPauses(std::span<const float> samples);

    /// The audio to read: the original's own samples when nothing was long and quiet enough to shorten.
    [[nodiscard]] std::span<const float> samples() const { return m_samples; }

    /// Whether anything was cut.
    [[nodiscard]] bool shortened() const { return m_pieces.size() > 1; }

    /// Seconds in the shortened audio, as seconds in the original: where a word starts. A start in the quiet
    /// left of a shortened pause is on its far side, before the voice that follows: the model may give a word
    /// that begins after a pause a start some frames early, which would otherwise land before the pause.
    [[nodiscard]] double originalStart(double seconds) const;
    /// Where a word ends: one that ends in the quiet left of a shortened pause ends on its near side.
    [[nodiscard]] double originalEnd(double seconds) const;
    /// Whether a word from `start` to `end` seconds of the shortened audio lies wholly in the quiet left of a
    /// shortened pause: then the model made it of that quiet, for no one is heard there.
    [[nodiscard]] bool inQuiet(double start, double end) const { return originalEnd(end) < originalStart(start); }

private:
    struct Piece {
        std::size_t from = 0; ///< its first sample in the original
        std::size_t at = 0;   ///< and in the shortened audio
    };

    std::vector<float> m_cut;
    std::span<const float> m_samples;
    std::vector<Piece> m_pieces;
};

} // namespace tolva::recognizer
