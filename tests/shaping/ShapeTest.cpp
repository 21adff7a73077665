/*
 * Checks the parts of shaping that need no helper process, settings or network: whether a text is
 * worth asking about, how long to wait, which names to pass on, whether an answer is acceptable,
 * how text is cut into chunks, and the race against the clock. Most cases call a function with
 * fixed text and compare the result. The acceptance rules are a table run through one
 * parameterised test. Many cases come in pairs on either side of a limit, so a changed limit shows
 * up as one failing line.
 */
#include "shaping/Shape.h"
#include "cleanup/Cleanup.h"
#include "shaping/ShapeChunks.h"
#include "shaping/ShapeClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

using namespace tolva;

TEST(ShapeTest, CountsOnlyWordsWithLetters)
{
    // Three words are too few and four are enough. "42" has no letters, so the third text still
    // counts as three.
    EXPECT_FALSE(Shape::worthAsking(u"send it now"));
    EXPECT_TRUE(Shape::worthAsking(u"send it now please"));
    EXPECT_FALSE(Shape::worthAsking(u"send it now 42"));
    EXPECT_EQ(Shape::budget(u""), 2.0);
    EXPECT_EQ(Shape::budget(QString(QStringLiteral("word ")).repeated(1000)), 15.0);
    // An empty text gets 2.0 and 100 words get 4.0. Growing at that rate, 1000 words would get
    // 22.0, so the 15.0 above is the upper limit.
    EXPECT_DOUBLE_EQ(Shape::budget(QString(QStringLiteral("word ")).repeated(100)), 4.0);
}

TEST(ShapeTest, FindsDictionaryNamesAsWholeWordsIgnoringCaseAndAccents)
{
    // The two spellings of Zoë Baker differ only in spacing and yield one name. "Ann" must not be
    // found inside "joanne", and the blank entry must not match anything.
    const QStringList dictionary = {QStringLiteral("Zoë  Baker"), QStringLiteral("Ann"), QStringLiteral("Zoë Baker"),
                                    QStringLiteral("   ")};
    EXPECT_EQ(Shape::names(u"ask zoe baker and joanne", dictionary), QStringList{QStringLiteral("Zoë Baker")});
    EXPECT_TRUE(Shape::names(u"anything", {}).isEmpty());
}

TEST(ShapeTest, WritesTheOptionsAndTheOutcomeLine)
{
    EXPECT_EQ((ShapeOptions{true, false, true}.logName()), QStringLiteral("cleanup+adapt"));
    // The second argument is true but the middle flag of the result is false: asked() does not
    // simply copy what was asked for.
    EXPECT_EQ(ShapeOptions::asked(true, true, false, false), (ShapeOptions{true, false, false}));
    EXPECT_EQ(
        (ShapeOptions{false, false, true}.localPrompt(AppKind::email, {QStringLiteral("Ann"), QStringLiteral("Bo")})),
        QStringLiteral("Shape this dictation for an email.\nSpell these names exactly as written: Ann, Bo."));
    // The app kind changes the prompt only when the third option is on, as in the case above.
    // Without names, the spelling line is left out as well.
    EXPECT_EQ((ShapeOptions{true, false, false}.localPrompt(AppKind::email, {})),
              QStringLiteral("Shape this dictation."));

    Shape::Outcome timedOut;
    timedOut.ms = 2040;
    timedOut.reason = QStringLiteral("timeout");
    EXPECT_EQ(timedOut.logLine(), QStringLiteral("fallback timeout 2040 ms"));
    // A default outcome is not accepted, so it is logged as a fallback, with "?" where the reason
    // is missing.
    Shape::Outcome noReason;
    noReason.ms = 5;
    EXPECT_EQ(noReason.logLine(), QStringLiteral("fallback ? 5 ms"));
    // Filled by position, so a reordered member would put values in the wrong place. The 1234 and
    // 800 are the total and server times, and 12 and 11 are the word counts before and after.
    Shape::Outcome good{QStringLiteral("Hi."),
                        QStringLiteral("cloud"),
                        1234,
                        800,
                        true,
                        std::nullopt,
                        12,
                        11,
                        QStringLiteral("stream 1 of 1 chunk ready, 3 ms at the stop")};
    EXPECT_EQ(good.logLine(),
              QStringLiteral(
                  "accepted 1234 ms (server 800 ms, 12 to 11 words, stream 1 of 1 chunk ready, 3 ms at the stop)"));
}

// One row of the table. A reason of nullopt means that the answer is accepted. The texts are bare
// pointers, so whatever they point to must live until the tests have run.
struct AcceptCase {
    const char* input;
    const char* output;
    std::optional<const char*> reason;
};

class AcceptTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptTest, GivesTheFirstReasonThatApplies)
{
    const auto& c = GetParam();
    // Every row is judged with the same two dictionary names, which is why a lower-case
    // "kubernetes" that the input never had is refused as a name.
    const auto reason = Shape::accept(QString::fromUtf8(c.input), QString::fromUtf8(c.output),
                                      {QStringLiteral("Kubernetes"), QStringLiteral("Zoë")});
    if (c.reason)
        EXPECT_EQ(reason, QString::fromUtf8(*c.reason)) << c.output;
    else
        EXPECT_EQ(reason, std::nullopt) << c.output;
}

// Thirty words, kept at namespace scope because the table stores its c_str() pointer.
const std::string thirty = [] {
    std::string s;
    for (int i = 0; i < 30; ++i)
        s += "word ";
    return s;
}();

// The order of the checks matters: "forty two" for "42" is reported as longer, not as a number. Of
// thirty words, five are too few and six are enough. "twenty-three" may become 23, but "twenty
// three" with two spaces may not. List numbers 1, 2, 3 are allowed although nobody said them,
// while 1, 2, 4 are not. "Bob's" passes as a name when bob was in the input, and "let's" is
// refused unless the input already had a word such as "us".
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptTest,
    ::testing::Values(
        AcceptCase{"send it to me", "   ", "empty"}, AcceptCase{"send it to me", ". 42 !", "empty"},
        AcceptCase{"42", "forty two", "longer"}, AcceptCase{"send it to me", "send it to me", std::nullopt},
        AcceptCase{"send it to me", "send it to me now", "longer"},
        AcceptCase{thirty.c_str(), "word word word word word", "shorter"},
        AcceptCase{thirty.c_str(), "word word word word word word", std::nullopt},
        AcceptCase{"Please send the quarterly report to the finance team before the meeting on Friday afternoon.",
                   "Bitte senden Sie den Quartalsbericht vor der Sitzung am Freitagnachmittag an das Finanzteam.",
                   "language"},
        AcceptCase{"we need twenty-three chairs", "we need 23 chairs", std::nullopt},
        AcceptCase{"we need twenty  three chairs", "we need 23 chairs", "number"},
        AcceptCase{"agent 007 is three", "agent 7 is 3", std::nullopt},
        AcceptCase{"buy milk then eggs then bread", "1. buy milk\n2. eggs\n3. bread", std::nullopt},
        AcceptCase{"buy milk then eggs then bread", "1. buy milk\n2. eggs\n4. bread", "number"},
        AcceptCase{"meet me tomorrow at noon", "meet me tomorrow at 12", "number"},
        AcceptCase{"tell ann the plan is fine", "Tell Ann the plan is fine.", std::nullopt},
        AcceptCase{"tell her the plan is fine now", "tell her the Plan is fine, Bob", "name"},
        AcceptCase{"the plan is fine. bob agrees", "The plan is fine. Bob agrees.", std::nullopt},
        AcceptCase{"i think bob liked it", "I think Bob's idea was liked", "longer"},
        AcceptCase{"i think bob liked the idea", "I think Bob’s idea liked", std::nullopt},
        AcceptCase{"deploy it on the cluster", "deploy it on kubernetes", "name"},
        AcceptCase{"deploy it on kubernetes please", "deploy it please", std::nullopt},
        AcceptCase{"send the file now please", "let's send the file now", "we"},
        AcceptCase{"send us the file now", "we want the file now", std::nullopt},
        AcceptCase{"yes and then I said no", "yes, and then I said no", std::nullopt}));

TEST(ShapeChunksTest, CutsSentences)
{
    // Turns the ranges into text for comparison. The end is exclusive: "Really?!" is 0 to 8, and
    // the space after it belongs to neither sentence.
    auto texts = [](const QString& text) {
        QStringList out;
        for (const auto& s : ShapeChunks::sentences(text))
            out << text.mid(s.range.start, s.range.end - s.range.start);
        return out;
    };
    // No cut, because the word after the full stop starts with a small letter.
    EXPECT_EQ(texts(QStringLiteral("Hello there. this is fine.")).size(), 1);
    EXPECT_EQ(texts(QStringLiteral("Dr. Smith came. Then he left.")),
              (QStringList{QStringLiteral("Dr. Smith came."), QStringLiteral("Then he left.")}));
    EXPECT_EQ(texts(QStringLiteral("J. R. Smith")).size(), 1);
    // An abbreviation does not end a sentence, even with a capital after it.
    EXPECT_EQ(texts(QStringLiteral("See e.g. Apples.")).size(), 1);
    EXPECT_EQ(texts(QStringLiteral("Really?! Yes.")),
              (QStringList{QStringLiteral("Really?!"), QStringLiteral("Yes.")}));
    EXPECT_EQ(texts(QStringLiteral("He said “stop.” Then")).front(), QStringLiteral("He said “stop.”"));
    EXPECT_EQ(texts(QStringLiteral("Pi is 3.14 today.")).size(), 1);
    // A digit may open a sentence, unlike the digits inside 3.14 above.
    EXPECT_EQ(texts(QStringLiteral("It costs $5. 50 people came.")).front(), QStringLiteral("It costs $5."));
    // With no sentence after it, the trailing space stays in the last range.
    EXPECT_EQ(texts(QStringLiteral("Hi. ")), QStringList{QStringLiteral("Hi. ")});
    EXPECT_EQ(texts(QStringLiteral("...and so")), QStringList{QStringLiteral("...and so")});
    // Closing brackets after the full stop are looked past.
    EXPECT_TRUE(ShapeChunks::endsSentence(u"Done.)"));
    EXPECT_FALSE(ShapeChunks::endsSentence(u"Done"));
    EXPECT_FALSE(ShapeChunks::endsSentence(u""));
}

TEST(ShapeChunksTest, TellsHowASentenceOpensAndWhichChunksAreReady)
{
    using ShapeChunks::Opener;
    EXPECT_EQ(ShapeChunks::opener(u"Um, no wait, Tuesday.", true), Opener::takeBack);
    EXPECT_EQ(ShapeChunks::opener(u"Oh well, scratch that.", true), Opener::takeBack);
    EXPECT_EQ(ShapeChunks::opener(u"Or maybe not.", true), Opener::takeBack);
    // Cues match whole words, so "never" at the start of a longer word means nothing.
    EXPECT_EQ(ShapeChunks::opener(u"Nevertheless.", true), Opener::other);
    // The flag tells whether the text is complete. Unfinished, "let me" could still become "let me
    // rephrase", so no decision is made; complete, it is an ordinary opening.
    EXPECT_EQ(ShapeChunks::opener(u"let me", false), Opener::unknown);
    EXPECT_EQ(ShapeChunks::opener(u"let me", true), Opener::other);
    EXPECT_EQ(ShapeChunks::opener(u"Um.", false), Opener::unknown);

    // Every take-back cue of the clean-up opens a take-back sentence, as does each of the chunker's own.
    for (const QStringList& cue : Cleanup::takeBackCues())
        EXPECT_EQ(ShapeChunks::opener(u"Um, "_s + cue.join(u' ') + u", Tuesday."_s, true), Opener::takeBack)
            << cue.join(u' ').toStdString();
    for (const QString& own : {u"never mind"_s, u"hold on"_s, u"let me rephrase"_s, u"oops"_s})
        EXPECT_EQ(ShapeChunks::opener(own + u", Tuesday."_s, true), Opener::takeBack) << own.toStdString();

    const QString text = QStringLiteral("One two three. Four");
    // A finished sentence is held until the next one shows how it opens. "Four" settles it, so the
    // range 0 to 14 is ready; "No" below could still take the sentence back, so nothing is.
    const auto ready = ShapeChunks::ready(text, false);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(text.mid(ready[0].start, ready[0].end - ready[0].start), QStringLiteral("One two three."));
    EXPECT_TRUE(ShapeChunks::ready(QStringLiteral("One two three. No"), false).empty());
    EXPECT_TRUE(ShapeChunks::ready(QStringLiteral("One two three"), false).empty());
    EXPECT_EQ(ShapeChunks::join({QStringLiteral("A."), QString(), QStringLiteral("B.")}), QStringLiteral("A. B."));
    // A list is set off by a blank line, where plain chunks get a single space. Empty chunks, as
    // above, add no extra space.
    EXPECT_EQ(ShapeChunks::join({QStringLiteral("A."), QStringLiteral("- x\n- y")}), QStringLiteral("A.\n\n- x\n- y"));
}

TEST(ShapeChunksTest, GroupsSentencesWithinTheirBounds)
{
    // Builds a sentence of the given number of words; 3 gives "W w w. ". The capital is needed,
    // since a small letter would not start a new sentence.
    auto sentence = [](int words) {
        return QStringLiteral("W") + QString(QStringLiteral(" w")).repeated(words - 1) + QStringLiteral(". ");
    };
    EXPECT_EQ(ShapeChunks::chunks(sentence(5) + sentence(10) + sentence(8)).size(), 1u);
    // Here 50 words are split, while 23 above and 40 below stay together.
    EXPECT_EQ(ShapeChunks::chunks(sentence(5) + sentence(45)).size(), 2u);
    EXPECT_EQ(ShapeChunks::chunks(sentence(10) + sentence(30)).size(), 1u);
    // A take-back must stay with the sentence it corrects, or the model would see them apart.
    EXPECT_EQ(ShapeChunks::chunks(sentence(25) + QStringLiteral("No wait, Tuesday.")).size(), 1u);
}

TEST(ShapeClockTest, TheFirstResultWinsAndTheLoserIsAskedToStop)
{
    std::atomic<int> fallbacks = 0;
    CancelToken seen;
    // Never resolved, so only the clock can end the first race.
    Promise<int> never;
    auto late = ShapeClock::within<int>([&] { return ++fallbacks, -1; }, 0.05,
                                        [&](CancelToken token) {
                                            seen = token;
                                            return never.task();
                                        });
    EXPECT_EQ(late.wait(std::chrono::seconds(2)), -1);
    // Losing the race cancels the token that was handed to the work.
    EXPECT_TRUE(seen.isCancelled());

    auto quick =
        ShapeClock::within<int>([&] { return ++fallbacks, -1; }, 0.2, [](CancelToken) { return Task<int>::ready(7); });
    EXPECT_EQ(quick.wait(std::chrono::seconds(2)), 7);
    // Sleeps past the 0.2 seconds of the second race, so a fallback that still fired after the
    // answer would be counted. The one counted comes from the first race.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(fallbacks, 1);

    // With no time at all, the fallback is the result, even though the work returns an empty task.
    auto atOnce = ShapeClock::within<int>([] { return -1; }, 0, [](CancelToken) { return Task<int>(); });
    EXPECT_EQ(atOnce.wait(std::chrono::seconds(1)), -1);
}
