#pragma once

// Which words a reading lost or wrote twice, and where in the take: what was said, with the time each word was
// said, aligned word by word with what was written, after the English normaliser.

#include "EnglishText.h"

#include "platform/Transcriber.h"

#include <algorithm>
#include <vector>

namespace tolva::recognizer::english {

/// A normalised word and when it was said or written.
struct TimedWord {
    QString text;
    double start = 0.0;
    double end = 0.0;
};

/// The normalised words of spoken words, each with the times of the word it came from.
inline std::vector<TimedWord> timed(const std::vector<SpokenWord>& words)
{
    std::vector<TimedWord> out;
    for (const auto& w : words)
        for (const QString& t : english::words(w.text))
            out.push_back({t, w.start, w.end});
    return out;
}

using clips::align;

/// When each word of `reference` was said, from a reading of the same audio: a word read gets its reading's
/// times, a word the reading missed the time between its neighbours.
inline std::vector<TimedWord> whenSaid(const QString& reference, const std::vector<SpokenWord>& reading)
{
    const QStringList said = english::words(reference);
    const auto read = timed(reading);
    QStringList readTexts;
    for (const auto& w : read)
        readTexts << w.text;
    std::vector<TimedWord> out(static_cast<std::size_t>(said.size()));
    std::vector<bool> placed(out.size(), false);
    for (qsizetype i = 0; i < said.size(); ++i)
        out[std::size_t(i)].text = said[i];
    for (const auto& a : align(said, readTexts))
        if (a.ref >= 0 && a.hyp >= 0) {
            out[std::size_t(a.ref)].start = read[std::size_t(a.hyp)].start;
            out[std::size_t(a.ref)].end = read[std::size_t(a.hyp)].end;
            placed[std::size_t(a.ref)] = true;
        }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (placed[i])
            continue;
        double before = 0.0, after = -1.0;
        for (std::size_t k = i; k-- > 0;)
            if (placed[k]) {
                before = out[k].end;
                break;
            }
        for (std::size_t k = i + 1; k < out.size(); ++k)
            if (placed[k]) {
                after = out[k].start;
                break;
            }
        out[i].start = before;
        out[i].end = after < before ? before : after;
    }
    return out;
}

/// What one reading lost and wrote twice. A word written twice is an added word that begins as a written word
/// beside it does ("message. message.", "6 six", "C Clubs"); a lost word is a word said and not written, counted by
/// where it was said: in the take's first or last second of speech, near a hesitation, or elsewhere.
struct Losses {
    int twice = 0;
    int added = 0; ///< other words written that were not said
    int lostFirst = 0, lostLast = 0, lostNearHesitation = 0, lostElsewhere = 0;
    QStringList which; ///< the words written twice ("+") and lost ("-"), in order
    [[nodiscard]] int lost() const { return lostFirst + lostLast + lostNearHesitation + lostElsewhere; }
    Losses& operator+=(const Losses& o)
    {
        twice += o.twice;
        added += o.added;
        lostFirst += o.lostFirst;
        lostLast += o.lostLast;
        lostNearHesitation += o.lostNearHesitation;
        lostElsewhere += o.lostElsewhere;
        which += o.which;
        return *this;
    }
};

/// A hesitation in a take: from `start` to `end` seconds.
struct Hesitation {
    double start = 0.0, end = 0.0;
};

/// `written` against what was `said` (with times), where the take held `hesitations`. "Near" is within a second.
inline Losses losses(const std::vector<TimedWord>& said, const std::vector<SpokenWord>& written,
                     const std::vector<Hesitation>& hesitations)
{
    constexpr double near = 1.0;
    Losses out;
    if (said.empty())
        return out;
    QStringList ref, hyp;
    for (const auto& w : said)
        ref << w.text;
    const auto heard = timed(written);
    for (const auto& w : heard)
        hyp << w.text;
    const double first = said.front().start, last = said.back().end;
    for (const auto& a : align(ref, hyp)) {
        if (a.ref < 0) {
            // Beside a written word that begins with the same sound, as far as letters tell: the word itself, or
            // a piece of it ("C Clubs", "minutes meters").
            auto alike = [&](qsizetype other) {
                return other >= 0 && other < hyp.size() && hyp[other].at(0) == hyp[a.hyp].at(0);
            };
            const bool besideSame = alike(a.hyp - 1) || alike(a.hyp + 1);
            ++(besideSame ? out.twice : out.added);
            if (besideSame)
                out.which << QLatin1Char('+') + hyp[a.hyp];
        } else if (a.hyp < 0) {
            const TimedWord& w = said[std::size_t(a.ref)];
            out.which << QLatin1Char('-') + w.text;
            const bool nearHesitation = std::any_of(hesitations.begin(), hesitations.end(), [&](const Hesitation& h) {
                return w.end >= h.start - near && w.start <= h.end + near;
            });
            if (w.start < first + near)
                ++out.lostFirst;
            else if (w.end > last - near)
                ++out.lostLast;
            else if (nearHesitation)
                ++out.lostNearHesitation;
            else
                ++out.lostElsewhere;
        }
    }
    return out;
}

} // namespace tolva::recognizer::english
