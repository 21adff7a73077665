/*
 * Feeds a Watch successive texts of an input field and checks whether it finds the pasted text,
 * follows it through edits or gives it up. A Watch keeps its place and last text from one feed to
 * the next, so the order of feeds within a test matters. A feed takes a window of the field, the
 * window's start, the field's whole length and, if known, the caret. Further tests call the
 * helpers that choose the window and compare texts.
 */
#include "learning/Watch.h"

#include "FakeJudge.h"
#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::Correction;
using namespace Qt::StringLiterals;
using WatchStatus = Watch::Status;

namespace {

// Feeds the whole field, as a field read by value is.
WatchStatus feedWhole(Watch& watch, const QString& field, std::optional<qsizetype> caret = std::nullopt)
{
    return watch.feed(field, 0, field.size(), caret);
}

QString placed(const Watch& watch, const QString& field)
{
    // Without a place the result is an empty string, so a lost paste fails the comparison instead
    // of dereferencing an empty optional.
    const auto p = watch.place();
    return p ? field.mid(p->location, p->length) : QString();
}

TEST(Watch, FindsThePasteAndFollowsAGluedLetter)
{
    Watch watch(u"I like the cat"_s);
    const QString field = u"Notes: I like the cat"_s;
    EXPECT_EQ(feedWhole(watch, field), WatchStatus::following);
    EXPECT_EQ(watch.place(), (Span{7, 14}));
    const QString plural = field + u"s"_s;
    EXPECT_EQ(feedWhole(watch, plural), WatchStatus::following);
    EXPECT_TRUE(watch.edited());
    EXPECT_EQ(placed(watch, plural), u"I like the cats"_s);
    // The glued letter lengthens the place from 14 to 15 characters and counts as one typed after
    // the paste.
    EXPECT_EQ(watch.typedAfter(), 1);
    EXPECT_EQ(watch.last(), u"I like the cats"_s);
}

TEST(Watch, ANewSentenceAfterThePasteStaysOutside)
{
    Watch watch(u"I like the cat"_s);
    ASSERT_EQ(feedWhole(watch, u"I like the cat"_s), WatchStatus::following);
    const QString more = u"I like the cat Then more."_s;
    EXPECT_EQ(feedWhole(watch, more), WatchStatus::following);
    EXPECT_EQ(watch.place(), (Span{0, 14}));
    EXPECT_EQ(watch.typedAfter(), 0);
}

TEST(Watch, AWordReplacedInsideIsCovered)
{
    Watch watch(u"I like the cat"_s);
    ASSERT_EQ(feedWhole(watch, u"Hi. I like the cat. Bye."_s), WatchStatus::following);
    const QString edited = u"Hi. I love the cat. Bye."_s;
    EXPECT_EQ(feedWhole(watch, edited), WatchStatus::following);
    // The place ends with the field token that holds the paste's last word, its full stop included.
    EXPECT_EQ(placed(watch, edited), u"I love the cat."_s);
    const auto r = watch.reading({}, {}, test::fakeJudge(), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->findings.size(), 1u);
    EXPECT_EQ(r->findings[0].heard, u"like"_s);
    EXPECT_EQ(r->findings[0].written, u"love"_s);
}

TEST(Watch, DeletingThePasteIsGoneAndKeepsTheLast)
{
    Watch watch(u"I like the cat"_s);
    ASSERT_EQ(feedWhole(watch, u"Hi. I like the cat. Bye."_s), WatchStatus::following);
    ASSERT_EQ(feedWhole(watch, u"Hi. I like the dog. Bye."_s), WatchStatus::following);
    EXPECT_EQ(feedWhole(watch, u"Hi. . Bye."_s), WatchStatus::gone);
    EXPECT_EQ(watch.last(), u"I like the dog."_s);
    // Gone is final: the same paste coming back into the field does not revive the watch.
    EXPECT_EQ(feedWhole(watch, u"Hi. I like the cat. Bye."_s), WatchStatus::gone);
}

TEST(Watch, TypingFarAboveOnlyMovesThePlace)
{
    const QString paste = u"please send the report"_s;
    const QString before(3000, u'x');
    Watch watch(paste);
    const QString field = before + u" "_s + paste;
    ASSERT_EQ(feedWhole(watch, field, field.size()), WatchStatus::following);
    const Span first = *watch.place();
    const QString grown = QString(5000, u'y') + field;
    // The window is chosen from the old place, 3001, while the paste now stands at 8001, so it has
    // to stretch over all 5000 added characters.
    const auto span = watch.span(grown.size(), std::nullopt);
    ASSERT_TRUE(span.has_value());
    // The window's start less the slack; growth only widens the end.
    EXPECT_EQ(span->location, first.location - Watch::margin - Watch::slack);
    EXPECT_EQ(watch.feed(grown.mid(span->location, span->length), span->location, grown.size(), std::nullopt),
              WatchStatus::following);
    // A change outside the paste counts as an edit too, although the paste's own words are
    // untouched.
    EXPECT_TRUE(watch.edited());
    EXPECT_EQ(watch.place()->location, first.location + 5000);
}

TEST(Watch, AmbiguityAndTheCaret)
{
    const QString paste = u"send it now"_s;
    Watch twice(paste);
    EXPECT_EQ(feedWhole(twice, paste + u" and "_s + paste), WatchStatus::looking);

    // The field is 311 long, so a caret at its end is 300 past the paste, which is too far; 256
    // past it is still near enough.
    const QString field = paste + QString(300, u' ');
    Watch far(paste);
    EXPECT_EQ(feedWhole(far, field, field.size()), WatchStatus::looking);
    Watch close(paste);
    EXPECT_EQ(feedWhole(close, field, paste.size() + 256), WatchStatus::following);
}

TEST(Watch, SpansBeforeTheFind)
{
    Watch watch(u"send it now"_s);
    // A field of up to 20,000 characters is read whole; one character more and a caret is needed
    // to choose a window.
    EXPECT_EQ(watch.span(20'000, std::nullopt), (Span{0, 20'000}));
    EXPECT_FALSE(watch.span(20'001, std::nullopt).has_value());
    EXPECT_FALSE(watch.span(-1, std::nullopt).has_value());
    // This window runs from 28,989 to 31,000: the paste's 11 characters and 1000 more before the
    // caret, and 1000 after it.
    EXPECT_EQ(watch.span(50'000, 30'000), (Span{30'000 - 11 - 1000, 11 + 2000}));
    EXPECT_EQ(watch.span(100, 500), (Span{0, 100}));
}

TEST(Watch, APasteGluedToAWordStartsInsideIt)
{
    Watch watch(u"Kayla said hi"_s);
    EXPECT_EQ(feedWhole(watch, u"abcKayla said hi"_s), WatchStatus::following);
    EXPECT_EQ(watch.place(), (Span{3, 13}));
}

TEST(Watch, SkipsATextThatDoesNotCoverTheWindow)
{
    Watch watch(u"send it now"_s);
    ASSERT_EQ(feedWhole(watch, u"send it now"_s), WatchStatus::following);
    // The text covers only 5 to 11 of the field, while the paste was followed from 0. The feed
    // changes nothing but still counts as a read.
    EXPECT_EQ(watch.feed(u"it now"_s, 5, 12, std::nullopt), WatchStatus::skipped);
    EXPECT_EQ(watch.reads(), 2);
}

TEST(Watch, TypedOnCountsWordsOnTheSameLine)
{
    // `words` is how many further words may be taken, and `joined` whether letters glued to the
    // end belong as well. Glued letters use up no word: "ab cd" with one word gives 2 + 3 = 5.
    struct Case {
        const char16_t* units;
        int words;
        bool joined;
        qsizetype expected;
    };
    const std::vector<Case> cases{
        {u"s more", 0, true, 1},    {u" more", 0, true, 0},     {u" one two", 1, false, 4},
        {u" one two", 2, false, 8}, {u"  \nnext", 2, false, 0}, {u"   ", 1, false, 3},
        {u"", 3, true, 0},          {u"ab cd", 1, true, 5},     {u" one  ", 1, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Watch::typedOn(QStringView(c.units), c.words, c.joined), c.expected)
            << QString::fromUtf16(c.units).toStdString();
    EXPECT_EQ(Watch::common(u"abcXdef", u"abcYYdef"), (std::pair<qsizetype, qsizetype>{3, 3}));
    // The common start takes both letters of "aa", so nothing is left for the common end; the two
    // never overlap in the shorter text.
    EXPECT_EQ(Watch::common(u"aa", u"aaa"), (std::pair<qsizetype, qsizetype>{2, 0}));
}

TEST(Watch, RecognisableAllowsHalfOfTheWords)
{
    Watch watch(u"one two three four five six seven"_s);
    // Four of the seven words are enough, three are not, and a text without words is not
    // recognised.
    EXPECT_TRUE(watch.recognisable(u"one two three four x y z"));
    EXPECT_FALSE(watch.recognisable(u"one two three x y z w"));
    EXPECT_FALSE(watch.recognisable(u"…"));
}

} // namespace
