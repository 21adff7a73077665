#pragma once

#include "platform/Transcriber.h"

#include <span>
#include <vector>

namespace tolva::recognizer {

class Vocabulary;

/// The prediction and joint networks as the greedy search sees them.
class TdtScorer {
public:
    virtual ~TdtScorer() = default;
    /// Forgets every emitted token: prediction starts again from the blank.
    virtual void reset() = 0;
    /// Scores for `frame` given the tokens emitted so far: the tokens, the blank last, then the steps.
    virtual std::span<const float> scores(int frame) = 0;
    /// Feeds an emitted token to the prediction network.
    virtual void feed(int token) = 0;
};

/// One emitted token and where it was heard, in encoder frames.
struct TimedToken {
    int token = 0;
    int frame = 0;
    int step = 0; ///< the frames the joint moved on after it

    friend bool operator==(const TimedToken&, const TimedToken&) = default;
};

/// Greedy search over a token-and-duration transducer.
class TdtDecoder {
public:
    static constexpr int maxTokensPerFrame = 10;
    static constexpr double secondsPerFrame = 0.08;

    /// `blank` is the blank token's id; the scores hold blank + 1 token scores, then one score per
    /// entry of `steps` (the frames each step moves on). `allowed`, when not empty, rules tokens out.
    TdtDecoder(int blank, std::vector<int> steps, std::vector<bool> allowed = {});

    [[nodiscard]] std::vector<TimedToken> decode(TdtScorer& scorer, int frames) const;

    /// Words from tokens: a token marked as starting a word begins one, others join the word
    /// before; tokens that are not text are dropped. Times are seconds plus `offset`.
    [[nodiscard]] static std::vector<SpokenWord> words(const std::vector<TimedToken>& tokens,
                                                       const Vocabulary& vocabulary, double offset);

private:
    int m_blank;
    std::vector<int> m_steps;
    std::vector<bool> m_allowed;
};

} // namespace tolva::recognizer
