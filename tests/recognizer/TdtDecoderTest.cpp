/*
 * Checks how scored frames become timed tokens and how those become words, using scores from a
 * script so that each path through the decoder is fixed. decode() asks the scorer for a frame's
 * scores, takes a token and a step from them, and feeds chosen tokens back; the scorer records
 * each question and each feed for the tests to compare. Further tests join pieces into timed words
 * and work out which pieces a locale permits.
 */
#include "recognizer/TdtDecoder.h"
#include "recognizer/Vocabulary.h"

#include <gtest/gtest.h>

#include <map>

using namespace tolva::recognizer;

namespace {

constexpr int blank = 4; // tokens 0..3, then the blank, then steps 0..4

/// Scores given by a script: for each frame, the answers in the order they are asked for.
/// Each answer names the best token and the best step; everything else scores low.
class ScriptedScorer final : public TdtScorer {
public:
    struct Answer {
        int token;
        int step;
        int runnerUp = -1; // a token scoring second best
    };
    explicit ScriptedScorer(std::map<int, std::vector<Answer>> script) : m_script(std::move(script)) {}

    void reset() override
    {
        ++resets;
        fed.clear();
    }
    std::span<const float> scores(int frame) override
    {
        asked.push_back(frame);
        auto& answers = m_script[frame];
        // The count is kept per frame, so asking for the same frame again gives its next answer,
        // as happens after a zero step.
        const std::size_t i = m_next[frame]++;
        // Beyond the script the answer is a blank with step 1, which moves decoding on to the end
        // of the audio instead of holding it on a frame.
        const Answer a = i < answers.size() ? answers[i] : Answer{blank, 1};
        // Ten scores: tokens 0 to 3, the blank at 4, and the steps from index 5, so step 2 is at
        // index 7. The returned span views this member and shows new values after the next call.
        m_scores.assign(blank + 1 + 5, -10.0f);
        m_scores[a.token] = 5.0f;
        if (a.runnerUp >= 0)
            m_scores[a.runnerUp] = 4.0f;
        m_scores[blank + 1 + a.step] = 3.0f;
        return m_scores;
    }
    void feed(int token) override { fed.push_back(token); }

    std::vector<int> asked;
    std::vector<int> fed;
    int resets = 0;

private:
    std::map<int, std::vector<Answer>> m_script;
    std::map<int, std::size_t> m_next;
    std::vector<float> m_scores;
};

TdtDecoder decoder(std::vector<bool> allowed = {}) { return TdtDecoder(blank, {0, 1, 2, 3, 4}, std::move(allowed)); }

} // namespace

TEST(TdtDecoder, MovesOnByTheStepAndStaysAfterAZeroStep)
{
    // Frame 0: token 1 with step 0 (stay), token 2 with step 2 (to frame 2); frame 2: blank with step 3.
    ScriptedScorer scorer({{0, {{1, 0}, {2, 2}}}, {2, {{blank, 3}}}});
    const auto tokens = decoder().decode(scorer, 6);
    EXPECT_EQ(tokens, (std::vector<TimedToken>{{1, 0, 0}, {2, 0, 2}}));
    EXPECT_EQ(scorer.fed, (std::vector<int>{1, 2}));
    // Frame 0 is asked twice because of the zero step, then 0 + 2 = 2 and 2 + 3 = 5. The
    // unscripted blank at 5 leads to 6, the frame count, where decoding ends.
    EXPECT_EQ(scorer.asked, (std::vector<int>{0, 0, 2, 5}));
    EXPECT_EQ(scorer.resets, 1);
}

TEST(TdtDecoder, ABlankAlwaysMovesOn)
{
    ScriptedScorer scorer({{0, {{blank, 0}}}, {1, {{blank, 0}}}});
    EXPECT_TRUE(decoder().decode(scorer, 3).empty());
    // A blank with step 0 still advances by one frame; otherwise frame 0 would be asked for again.
    EXPECT_EQ(scorer.asked, (std::vector<int>{0, 1, 2}));
}

TEST(TdtDecoder, TenTokensOnOneFrameMoveOn)
{
    // Twenty answers are more than the limit allows, so it is the decoder's limit that ends the
    // stay on frame 0, not the end of the script.
    ScriptedScorer scorer({{0, std::vector<ScriptedScorer::Answer>(20, {3, 0})}});
    const auto tokens = decoder().decode(scorer, 2);
    ASSERT_EQ(tokens.size(), static_cast<std::size_t>(TdtDecoder::maxTokensPerFrame));
    EXPECT_EQ(scorer.asked.back(), 1);
}

TEST(TdtDecoder, RuledOutTokensGiveWayToTheNextBest)
{
    // Token 2 scores 5 and token 0 scores 4. With token 2 masked out, token 0 is taken, and the
    // step of 1 stays as it was.
    ScriptedScorer scorer({{0, {{2, 1, 0}}}});
    const auto tokens = decoder({true, true, false, true}).decode(scorer, 1);
    EXPECT_EQ(tokens, (std::vector<TimedToken>{{0, 0, 1}}));
}

TEST(TdtDecoder, WordsJoinPiecesAndDropControlTokens)
{
    const auto vocabulary = Vocabulary::fromPieces({QStringLiteral("▁Hel"), QStringLiteral("lo"), QStringLiteral(","),
                                                    QStringLiteral("<|nospeech|>"), QStringLiteral("▁you"),
                                                    QStringLiteral("▁"), QStringLiteral("A")});
    // Each entry is token, frame, step. The comma at frame 4 has step 0, the control token at
    // frame 6 adds no text, and the lone word mark at frame 13 opens a word whose time starts only
    // with "A" at 14.
    const std::vector<TimedToken> tokens{{0, 2, 1},  {1, 3, 1},  {2, 4, 0}, {3, 6, 1},
                                         {4, 10, 2}, {5, 13, 1}, {6, 14, 1}};
    const auto words = TdtDecoder::words(tokens, vocabulary, 1.0);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, QStringLiteral("Hello,"));
    EXPECT_DOUBLE_EQ(words[0].start, 1.0 + 2 * 0.08);
    EXPECT_DOUBLE_EQ(words[0].end, 1.0 + 5 * 0.08); // a zero step still lasts one frame
    EXPECT_EQ(words[1].text, QStringLiteral("you"));
    EXPECT_DOUBLE_EQ(words[1].end, 1.0 + 12 * 0.08);
    EXPECT_EQ(words[2].text, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(words[2].start, 1.0 + 14 * 0.08);
}

TEST(Vocabulary, ALocaleRulesOutOtherScriptsOnly)
{
    const auto v = Vocabulary::fromPieces({QStringLiteral("▁the"), QStringLiteral("▁при"), QStringLiteral("ει"),
                                           QStringLiteral(","), QStringLiteral("▁é")});
    // The mask follows the order of the pieces. The comma belongs to no script, so it stays
    // allowed for all three locales.
    EXPECT_EQ(v.allowedFor(QStringLiteral("en")), (std::vector<bool>{true, false, false, true, true}));
    EXPECT_EQ(v.allowedFor(QStringLiteral("ru")), (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(v.allowedFor(QStringLiteral("el")), (std::vector<bool>{false, false, true, true, false}));
}
