/*
 * Turns a transducer's scores into tokens, and those tokens into timed words. The first stage
 * walks the encoder frames, taking the best token and the best step at each point; an emitted
 * token is fed back to the scorer, so the next scores depend on it. The second stage needs no
 * scorer: it joins pieces by their word marks and turns frame numbers into seconds.
 */
#include "TdtDecoder.h"

#include "Vocabulary.h"

#include <algorithm>
#include <limits>

namespace tolva::recognizer {

TdtDecoder::TdtDecoder(int blank, std::vector<int> steps, std::vector<bool> allowed)
    : m_blank(blank), m_steps(std::move(steps)), m_allowed(std::move(allowed))
{
}

std::vector<TimedToken> TdtDecoder::decode(TdtScorer& scorer, int frames) const
{
    std::vector<TimedToken> out;
    scorer.reset();
    int frame = 0;
    int onThisFrame = 0;
    const auto stepCount = static_cast<int>(m_steps.size());
    while (frame < frames) {
        const auto scores = scorer.scores(frame);
        int best = m_blank;
        float bestScore = scores[m_blank];
        // The blank is the starting best and is not subject to `m_allowed`, so there is a choice
        // even when all else is ruled out. A tie keeps the blank, or else the lower id.
        for (int t = 0; t < m_blank; ++t) {
            if (!m_allowed.empty() && !m_allowed[t])
                continue;
            if (scores[t] > bestScore) {
                bestScore = scores[t];
                best = t;
            }
        }
        // With a blank of 4, scores 0 to 4 are tokens and step s sits at 5 + s. A tie keeps the
        // earlier step.
        int bestStep = 0;
        for (int s = 1; s < stepCount; ++s)
            if (scores[m_blank + 1 + s] > scores[m_blank + 1 + bestStep])
                bestStep = s;
        int step = m_steps[bestStep];

        if (best != m_blank) {
            // Keeps the step as scored, before a zero may be raised to 1 below.
            out.push_back({best, frame, step});
            scorer.feed(best);
            ++onThisFrame;
        }
        // A blank always moves on, and so does a frame that has had its share of tokens:
        // otherwise the search could stay on one frame for ever.
        if (step == 0 && (best == m_blank || onThisFrame >= maxTokensPerFrame))
            step = 1;
        if (step > 0) {
            frame += step;
            onThisFrame = 0;
        }
    }
    return out;
}

std::vector<SpokenWord> TdtDecoder::words(const std::vector<TimedToken>& tokens, const Vocabulary& vocabulary,
                                          double offset)
{
    std::vector<SpokenWord> out;
    bool open = false;
    for (const auto& t : tokens) {
        // Leaves `open` alone, so a dropped token between two pieces does not split their word.
        if (t.token < 0 || t.token >= vocabulary.size() || !vocabulary.isText(t.token))
            continue;
        const auto& text = vocabulary.text(t.token);
        const double start = offset + t.frame * secondsPerFrame;
        // A token with step 0 still lasts one frame: frame 10 with offset 2.0 gives 2.80 to 2.88.
        const double end = offset + (t.frame + std::max(t.step, 1)) * secondsPerFrame;
        // A continuing piece with no word open begins one itself, so the other branch has a word
        // in `out` to extend.
        if (vocabulary.startsWord(t.token) || !open) {
            if (text.isEmpty() && vocabulary.startsWord(t.token)) {
                open = false; // a bare word mark: the next piece begins a word
                continue;
            }
            out.push_back({start, end, text});
            open = true;
        } else {
            out.back().text += text;
            out.back().end = std::max(out.back().end, end);
        }
    }
    return out;
}

} // namespace tolva::recognizer
