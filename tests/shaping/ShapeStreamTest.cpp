/*
 * Drives a ShapeStream with text piece by piece, then asks for the outcome of the whole take and
 * checks which requests were made on the way. A scripted shaper stands in for the model and
 * records every request, while a counting engine shows whether the take was passed on to it. Tests
 * wait on counts() before the stop, because shaping runs alongside heard(). The final text must be
 * cleaned in the same way as the heard pieces, or the chunks kept so far would not fit it.
 */
#include "shaping/ShapeStream.h"
#include "ShapingFixture.h"
#include "cleanup/Cleanup.h"

#include <atomic>
#include <mutex>

using namespace tolva;
using namespace tolva::test;

namespace {

/// A shaper that answers each chunk as the test says and keeps what it was asked. What it keeps is shared with
/// the shaper it hands out: the stream may still ask after the test has its outcome.
class ScriptedShaper {
public:
    using Rule = std::function<std::optional<QString>(const QString& text)>;
    explicit ScriptedShaper(Rule rule) : m_state(std::make_shared<State>()) { m_state->rule = std::move(rule); }

    ShapeStream::Shaper shaper()
    {
        // The lambda holds its own reference to the state, so it stays valid after the
        // ScriptedShaper is gone. It ignores the prompt and the timeout.
        return [state = m_state](const QString&, const QString& text, double, CancelToken cancel) {
            {
                // The request is recorded before the stall check, so a stalled one still shows up
                // in asked() and tokens(). The lock ends before the rule runs.
                std::lock_guard lock(state->mutex);
                state->asked << text;
                state->tokens.push_back(cancel);
            }
            Promise<std::optional<QString>> done;
            if (state->stall.load())
                return done.task(); // never answers
            // Resolved before the task is returned, so the caller gets an answer that is already
            // there.
            done.resolve(state->rule(text));
            return done.task();
        };
    }
    // Returns a copy made under the lock, so requests that arrive later cannot change what a test
    // is comparing.
    QStringList asked()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->asked;
    }
    // Affects only requests made from now on; those already answered keep their answers.
    void stall() { m_state->stall = true; }
    /// The cancel tokens of the requests, in the order they were asked.
    std::vector<CancelToken> tokens()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->tokens;
    }

private:
    struct State {
        Rule rule;
        std::mutex mutex;
        QStringList asked;
        std::vector<CancelToken> tokens;
        std::atomic<bool> stall{false};
    };
    std::shared_ptr<State> m_state;
};

/// An engine that must not be asked: the stream's own shaper serves the take.
class UnusedEngine : public ShapeEngine {
public:
    QString name() const override { return QStringLiteral("local"); }
    Task<std::optional<QString>> shape(const QString&, const ShapeOptions&, const std::optional<AppTarget>&,
                                       const QStringList&, const std::optional<QString>&, double,
                                       const CancelToken&) override
    {
        // Counts instead of failing, so a test can expect no call or exactly one. The empty answer
        // reaches the outcome as "no answer".
        ++asked;
        return Task<std::optional<QString>>::ready(std::nullopt);
    }
    std::atomic<int> asked{0};
};

// Drops each "um, " and capitalises the first letter, a change small enough to be accepted. Some
// text must be left after the removal, because out[0] is written without a check.
std::optional<QString> tidy(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("um, "), QString());
    out[0] = out[0].toUpper();
    return out;
}

class ShapeStreamTest : public ShapingFixture {
protected:
    void SetUp() override
    {
        ShapingFixture::SetUp();
        // A static value, so it is set here and not passed to the streams that the tests build.
        ShapeStream::settle = 0.02;
    }
    std::shared_ptr<ShapeStream> stream(ScriptedShaper& shaper)
    {
        // With the clean-up that every take's stream has.
        return std::make_shared<ShapeStream>(
            ShapeOptions{true, false, false}, std::nullopt, QStringList{}, shaper.shaper(),
            [](const QString& text, const std::optional<QString>& locale) { return Cleanup::text(text, locale); });
    }
};

const QString first = QStringLiteral("um, we should move the weekly planning meeting to thursday afternoon because "
                                     "more than half of the team is away on monday.");
const QString second = QStringLiteral("Please tell everyone before the end of the day.");

/// The words of a take as its outcome gets them: cleaned up, as the stream cleans what it hears.
QString cleaned(const QString& text) { return Cleanup::text(text, QStringLiteral("en_US")); }

TEST_F(ShapeStreamTest, ShapesFinishedSentencesWhileTheTakeRunsAndReusesThemAtTheEnd)
{
    ScriptedShaper shaper(tidy);
    auto s = stream(shaper);
    s->heard(first, QStringLiteral("en_US"));
    ASSERT_TRUE(waitUntil([&] { return s->counts() == std::make_pair(1, 1); }));
    // This piece and the next join with a space into the text of second. Only then is there a
    // finished sentence to send, which the wait below sees as the first count reaching 2.
    s->heard(QStringLiteral("Please tell"), QStringLiteral("en_US")); // still being spoken: not sent
    s->heard(QStringLiteral("everyone before the end of the day."), QStringLiteral("en_US"));
    ASSERT_TRUE(waitUntil([&] { return s->counts().first == 2; }));
    s->end();

    UnusedEngine engine;
    // The engine lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a local object.
    auto engineRef = std::shared_ptr<ShapeEngine>(&engine, [](ShapeEngine*) {});
    const QString final = cleaned(first + u' ' + second);
    const Shape::Outcome out = await(s->outcome(final, QStringLiteral("en_US"), ShapeOptions{true, false, false},
                                                std::nullopt, engineRef, QStringList{}));
    EXPECT_TRUE(out.accepted) << out.reason.value_or(QString()).toStdString();
    EXPECT_EQ(out.text, QStringLiteral("We should move the weekly planning meeting to thursday afternoon because more "
                                       "than half of the team is away on monday. ") +
                            second);
    ASSERT_TRUE(out.stream);
    EXPECT_TRUE(out.stream->startsWith(QStringLiteral("stream 2 of 2 chunks ready, "))) << out.stream->toStdString();
    // Two requests in all, one for each sentence, both made before the stop. A third would mean
    // that a kept chunk did not match the final text.
    EXPECT_EQ(shaper.asked().size(), 2); // nothing was sent at the stop
    EXPECT_EQ(engine.asked, 0);
}

TEST_F(ShapeStreamTest, ShapesTheRestAtTheStopAndTheWholeTakeWhenAPieceIsRefused)
{
    ScriptedShaper shaper([](const QString& text) -> std::optional<QString> {
        // This answer has 14 words against the 9 asked about and brings in a new name, so it is
        // refused. The whole take does not start with "Please" and gets the tidy answer.
        if (text.startsWith(QStringLiteral("Please")))
            return QStringLiteral("Sure, I will tell everyone before the end of the day, and Bob too.");
        return tidy(text);
    });
    auto s = stream(shaper);
    s->heard(first, std::nullopt);
    // Makes sure the first chunk is answered before the stop, which gives the "1 of 2 chunks
    // ready" below.
    ASSERT_TRUE(waitUntil([&] { return s->counts().second == 1; }));
    UnusedEngine engine;
    auto engineRef = std::shared_ptr<ShapeEngine>(&engine, [](ShapeEngine*) {});
    const Shape::Outcome out =
        await(s->outcome(cleaned(first + u' ' + second), std::nullopt, ShapeOptions{true, false, false}, std::nullopt,
                         engineRef, QStringList{}));
    ASSERT_TRUE(out.stream);
    EXPECT_TRUE(out.stream->contains(QStringLiteral("stream 1 of 2 chunks ready, whole take after refused")))
        << out.stream->toStdString();
    // The first sentence, the second at the stop, then the whole take once the second was refused.
    // The last request goes through the stream's shaper too, not through the engine.
    EXPECT_EQ(shaper.asked().size(), 3);
    EXPECT_EQ(shaper.asked().back(), cleaned(first + u' ' + second));
}

TEST_F(ShapeStreamTest, AStalledModelStillGivesTheCleanedWordsWithinTheBudget)
{
    ScriptedShaper shaper(tidy);
    auto s = stream(shaper);
    s->heard(first, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return s->counts().second == 1; }));
    // Must come after the wait above: the first chunk has its answer by then, and whatever is
    // asked at the stop never gets one. Only the time budget can end the outcome.
    shaper.stall();
    UnusedEngine engine;
    auto engineRef = std::shared_ptr<ShapeEngine>(&engine, [](ShapeEngine*) {});
    const QString final = cleaned(first + u' ' + second);
    const double budget = Shape::budget(final);
    const auto before = std::chrono::steady_clock::now();
    const Shape::Outcome out = await(
        s->outcome(final, std::nullopt, ShapeOptions{true, false, false}, std::nullopt, engineRef, QStringList{}));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.reason, QStringLiteral("timeout"));
    EXPECT_EQ(out.model, std::nullopt);
    // The two seconds on top of the budget leave room for a slow machine.
    EXPECT_LT(took, budget + 2.0);
    // The requests made at the stop are called off with the race they lost; the one sent while the person talked
    // was answered.
    const std::vector<CancelToken> tokens = shaper.tokens();
    // At least one request besides the first must exist, or the loop below would check nothing.
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_FALSE(tokens[0].isCancelled());
    for (std::size_t i = 1; i < tokens.size(); ++i)
        EXPECT_TRUE(tokens[i].isCancelled()) << i;
}

TEST_F(ShapeStreamTest, NothingKeptThatFitsAsksTheEngineForTheWholeTake)
{
    ScriptedShaper shaper(tidy);
    auto s = stream(shaper);
    // Neither this piece nor the blank one occurs in the final text, so there is no kept chunk to
    // reuse.
    s->heard(QStringLiteral("blank  "), std::nullopt);
    s->heard(QStringLiteral("   "), std::nullopt);
    UnusedEngine engine;
    auto engineRef = std::shared_ptr<ShapeEngine>(&engine, [](ShapeEngine*) {});
    const Shape::Outcome out = await(
        s->outcome(second, std::nullopt, ShapeOptions{true, false, false}, std::nullopt, engineRef, QStringList{}));
    EXPECT_EQ(out.stream, QStringLiteral("stream 0 of 1 chunk ready, whole take"));
    EXPECT_EQ(out.reason, QStringLiteral("no answer"));
    // With nothing to build on, the whole take goes to the engine, once. It answers with nothing,
    // hence the reason above.
    EXPECT_EQ(engine.asked, 1);
}

} // namespace
