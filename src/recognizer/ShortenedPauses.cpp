#include "ShortenedPauses.h"

#include <algorithm>
#include <cmath>

namespace tolva::recognizer {

namespace {

bool quiet(std::span<const float> samples)
{
    return std::all_of(samples.begin(), samples.end(),
                       [](float s) { return std::abs(s) < ShortenedPauses::quietLevel; });
}

} // namespace

ShortenedPauses::ShortenedPauses(std::span<const float> samples) : m_samples(samples)
{
    m_pieces.push_back({0, 0});
    const auto kept = static_cast<std::size_t>(longest * rate);
    const std::size_t n = samples.size();
    // Quiet stretches, found a block at a time; each longer than `kept` loses all but its two ends.
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    std::size_t run = 0; // where the current quiet stretch began
    bool inRun = false;
    for (std::size_t at = 0; at <= n; at += block) {
        const bool still = at < n && quiet(samples.subspan(at, std::min(block, n - at)));
        if (still && !inRun) {
            run = at;
            inRun = true;
        } else if (!still && inRun) {
            const std::size_t end = std::min(at, n);
            if (end - run > kept)
                cuts.emplace_back(run + kept / 2, end - (kept - kept / 2));
            inRun = false;
        }
    }
    if (cuts.empty())
        return;
    std::size_t from = 0;
    for (const auto& [a, b] : cuts) {
        m_cut.insert(m_cut.end(), samples.begin() + static_cast<std::ptrdiff_t>(from),
                     samples.begin() + static_cast<std::ptrdiff_t>(a));
        from = b;
        m_pieces.push_back({b, m_cut.size()});
    }
    m_cut.insert(m_cut.end(), samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end());
    m_samples = m_cut;
}

double ShortenedPauses::originalStart(double seconds) const
{
    const double sample = seconds * rate;
    const double half = longest * rate / 2;
    // The first piece that begins after the time; when the time is in the quiet just before it, its start.
    const auto next = std::upper_bound(m_pieces.begin(), m_pieces.end(), sample,
                                       [](double s, const Piece& p) { return s < static_cast<double>(p.at); });
    if (next != m_pieces.end() && static_cast<double>(next->at) - sample <= half)
        return static_cast<double>(next->from) / rate;
    const Piece& piece = *(next - 1);
    return (static_cast<double>(piece.from) + sample - static_cast<double>(piece.at)) / rate;
}

double ShortenedPauses::originalEnd(double seconds) const
{
    const double sample = seconds * rate;
    const double half = longest * rate / 2;
    // The last piece that begins before the time; when the time is in the quiet at its start, where the piece
    // before it ends.
    const auto next = std::lower_bound(m_pieces.begin() + 1, m_pieces.end(), sample,
                                       [](const Piece& p, double s) { return static_cast<double>(p.at) < s; });
    const Piece& piece = *(next - 1);
    if (next - 1 != m_pieces.begin() && sample - static_cast<double>(piece.at) < half) {
        const Piece& before = *(next - 2);
        return (static_cast<double>(before.from) + static_cast<double>(piece.at - before.at)) / rate;
    }
    return (static_cast<double>(piece.from) + sample - static_cast<double>(piece.at)) / rate;
}

} // namespace tolva::recognizer
