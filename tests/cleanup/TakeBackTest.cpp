/*
 * Checks how a spoken correction such as "at five, no, six" is turned into the text the speaker
 * meant, and when a sentence must be left alone. A table runs whole sentences through fireOnce,
 * and the later tests take the steps singly: splitting into words, naming the kind of a group,
 * comparing two groups, guarding ranges and judging whether a swap fits. Those steps speak of
 * words by their index in the token list, counted from 0 with punctuation left out. The last two
 * tests cover the joining of text and the cue list in Cleanup.
 */
#include "cleanup/TakeBack.h"
#include "cleanup/Cleanup.h"

#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;
using TakeBack::W;

namespace {

// One sentence and what must become of it. The three fields with defaults are compared only when
// set, so a row can pin just the result.
struct Repair {
    const char* in;
    const char* out; ///< nullptr: left alone
    const char* rule = nullptr;
    // Spelled as in the sentence, capital included: "No" for "five. No. Six."
    const char* cue = nullptr;
    // The whole stretch taken out, from the first replaced word through the cue and its comma.
    // Taking "five, no," out of "Meet me at five, no, six." leaves "Meet me at six."
    const char* removed = nullptr;
};

const Repair repairs[] = {
    {"Meet me at five, no, six.", "Meet me at six.", "swap: number", "no", "five, no,"},
    {"I want to go to the park, no wait, I want to stay home.", "I want to stay home.", "restart", "no wait",
     "I want to go to the park, no wait,"},
    {"send it to bob, no wait, send it to Ann", "Send it to Ann", "restart"},
    {"Put it in the red box, sorry, the blue box.", "Put it in the blue box.", "swap: colour:box, repeated \"the\"",
     "sorry", "the red box, sorry,"},
    {"from two to three, no, four to five", "from four to five", "swap: number"},
    {"from 5 pm to 7, no, 8 to 9", nullptr},
    {"Meet at five. No. Six.", "Meet at six.", "swap: number", "No"},
    {"Is it at five? Sorry, six.", "Is it at six.", "swap: number", "Sorry"},
    {"Do you want coffee? No, tea.", nullptr},
    {"Send it to Tom, no, Anna, please.", "Send it to Anna please.", "swap: name"},
    // This one and "Bring the hammer, I mean wrench." need the tagger's word lists (WordNet and the place names
    // that scripts/deps installs): without them every word is a noun and no place is known.
    {"Fly to Paris, sorry, London.", "Fly to London.", "swap: name"},
    {"I told Mary, sorry, John.", nullptr},
    {"It starts with A, sorry, B.", "It starts with B.", "swap: name"},
    {"Bring the hammer, I mean wrench.", "Bring the wrench.", "swap: noun", "I mean", "hammer, I mean"},
    {"Bring the hammer, no, wrench.", nullptr},
    {"I'm late, sorry mom", nullptr},
    {"Hold on, wait for me", nullptr},
    {"I have no idea", nullptr},
    {"Stop, I mean it", nullptr},
    {"That is what I mean exactly", nullptr},
    {"no, it's fine", nullptr},
    {"fine, no", nullptr},
    {"I'll meet you Tuesday, no, Wednesday at noon.", "I'll meet you Wednesday at noon.", "swap: weekday"},
    {"Call me at 3:30pm, no, 4pm.", "Call me at 4pm.", "swap: number"},
    {"We meet at five, no, six on mondays.", nullptr},
    {"at five no six I think.", "at six I think."},
    {"at five no six we can go", nullptr},
    {"Five, no, six we can go.", nullptr},
    {"at five no six is fine", nullptr},
    {"at five no six and seven tomorrow", "at six and seven tomorrow"},
    {"at five no six too", nullptr},
    {"at five no six as well", nullptr},
    {"The bus is at five, no, six is too late.", nullptr},
    {"get five, no, six, seven people", "get six, seven people"},
    {"Meet at the park, um, no wait, meet at the station.", "Meet at the station."},
    {"What about Tuesday? No, Wednesday.", "What about Wednesday.", "swap: weekday"},
    {"Can it be at five? No, six.", nullptr},
    {"Is it red? I mean, blue.", "Is it blue.", "swap: colour"},
    {"The meeting is on May 5th, no, 6th.", "The meeting is on May 6th.", "swap: number"},
    {"I have two, no, three cats.", "I have three cats."},
    {"Call Anna, no wait, call Tom.", "Call Tom.", "swap: name, repeated \"Call\""},
    {"We need the red car, no, the blue car.", "We need the blue car."},
    {"Book it for Friday, actually Saturday.", "Book it for Saturday.", "swap: weekday", "actually"},
    {"It is at ten to five, no, five past five.", "It is at five past five.", "swap: number"},
    {"I mean, the invoice", nullptr},
    // A sign or currency symbol goes with its number.
    {"Set it to 5, no, -3.", "Set it to -3.", "swap: number", "no", "5, no,"},
    {"It costs €5, no, €6.", "It costs €6.", "swap: number", "no", "€5, no,"},
    // A swap never reaches back into the sentence before.
    {"We sold ten. Five, no, six.", "We sold ten. Six.", "swap: number", "no", "Five, no,"},
};

std::vector<W> tokens(const char* text) { return TakeBack::words(QString::fromUtf8(text)); }

// Words from index `from` up to but not including `to`. Both must lie within the list, with `from`
// no greater than `to`. The words keep the sentenceStart they were given in the full text, which
// kindOf's answers for names depend on.
std::vector<W> slice(const std::vector<W>& all, std::size_t from, std::size_t to)
{
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to)};
}

} // namespace

TEST(TakeBack, RepairsAndRefusals)
{
    for (const Repair& r : repairs) {
        const auto fired = TakeBack::fireOnce(QString::fromUtf8(r.in));
        if (!r.out) {
            // The message is built only when the check fails, that is, when there is a result to
            // show.
            EXPECT_FALSE(fired) << r.in << " gave " << (fired ? fired->first.toStdString() : "");
            continue;
        }
        // Has to stop the test, because the lines below read through `fired`. One row that does
        // not fire therefore hides the rows after it.
        ASSERT_TRUE(fired) << r.in;
        EXPECT_EQ(fired->first, QString::fromUtf8(r.out)) << r.in;
        // The record must agree with the call: its `after` is the text returned, and its `before`
        // is the input untouched.
        EXPECT_EQ(fired->second.after, fired->first);
        EXPECT_EQ(fired->second.before, QString::fromUtf8(r.in));
        if (r.rule) {
            EXPECT_EQ(fired->second.rule, QString::fromUtf8(r.rule)) << r.in;
        }
        if (r.cue) {
            EXPECT_EQ(fired->second.cue, QString::fromUtf8(r.cue)) << r.in;
        }
        if (r.removed) {
            EXPECT_EQ(fired->second.removed, QString::fromUtf8(r.removed)) << r.in;
        }
    }
}

TEST(TakeBack, Tokens)
{
    EXPECT_TRUE(TakeBack::words(u"").empty());
    EXPECT_TRUE(TakeBack::words(u"?! -- ,").empty());
    const auto hello = tokens("Hello. wait");
    ASSERT_EQ(hello.size(), 2u);
    EXPECT_TRUE(hello[0].sentenceStart && hello[1].sentenceStart);
    const auto ok = tokens("It’s OK");
    // The lower form also turns the curly apostrophe into a straight one, so a word compares equal
    // however it was typed.
    EXPECT_EQ(ok[0].lower, QStringLiteral("it's"));
    EXPECT_EQ(ok[1].lower, QStringLiteral("ok"));
    const auto call = tokens("Call me at 3:30pm, no, 4pm.");
    QStringList texts;
    for (const W& w : call)
        texts << w.text;
    EXPECT_EQ(texts, (QStringList{"Call", "me", "at", "3:30pm", "no", "4pm"}));
    // Only "Call" starts a sentence: neither the commas nor the colon inside "3:30pm" begins a new
    // one.
    EXPECT_EQ(std::count_if(call.begin(), call.end(), [](const W& w) { return w.sentenceStart; }), 1);
    // A line break alone does not start a sentence; index 2 is "second".
    EXPECT_FALSE(tokens("first line\nsecond")[2].sentenceStart);
    EXPECT_TRUE(tokens("really?  yes")[1].sentenceStart);
    // Offsets count QString's UTF-16 units, not UTF-8 bytes: "café " is 5 units but 6 bytes.
    EXPECT_EQ(tokens("café no tea")[1].start, 5);
    // A hyphen splits a word, and a dot is kept inside "e.g" but dropped at its end. Currency and
    // percent signs stay with their number.
    const auto mixed = tokens("well-known e.g. $5.50 20%");
    QStringList words;
    for (const W& w : mixed)
        words << w.text;
    EXPECT_EQ(words, (QStringList{"well", "known", "e.g", "$5.50", "20%"}));
}

TEST(TakeBack, KindsOfGroups)
{
    // A `to` of 0 means up to the last word, and "-" stands for no kind. Slicing happens after the
    // split, so kind("in Paris", 1) asks about a "Paris" that does not start its sentence.
    const auto kind = [](const char* text, std::size_t from = 0, std::size_t to = 0) {
        const auto all = tokens(text);
        return TakeBack::kindOf(slice(all, from, to ? to : all.size())).value_or(QStringLiteral("-"));
    };
    EXPECT_EQ(kind("five"), "number");
    EXPECT_EQ(kind("3:30pm"), "number");
    EXPECT_EQ(kind("half past six"), "number");
    EXPECT_EQ(kind("quarter to five"), "number");
    // "five to six" counts as a single number, as a time of day does, while the digits in the next
    // line and the "thirty" after it make a range.
    EXPECT_EQ(kind("five to six"), "number");
    EXPECT_EQ(kind("10 to 12"), "range");
    EXPECT_EQ(kind("five to thirty"), "range");
    // A range that has only begun is already one, but "to five" without its first number has no
    // kind.
    EXPECT_EQ(kind("five to"), "range");
    EXPECT_EQ(kind("to five"), "-");
    EXPECT_EQ(kind("and"), "-");
    EXPECT_EQ(kind("Friday"), "weekday");
    EXPECT_EQ(kind("May"), "month");
    EXPECT_EQ(kind("red"), "colour");
    EXPECT_EQ(kind("tonight"), "day");
    // A capital speaks for a name only inside a sentence. The next line has the same word at the
    // start, where any word has a capital, and gets no kind.
    EXPECT_EQ(kind("in Paris", 1), "name");
    EXPECT_EQ(kind("Paris"), "-");
    EXPECT_EQ(kind("so I", 1), "-");
    // Two capitalised words still make a name; the three in the next line do not.
    EXPECT_EQ(kind("to New York", 1), "name");
    EXPECT_EQ(kind("to New York City", 1), "-");

    // Here the kind joins the first word's kind with the noun after it, as in "colour:car". A
    // colour without a noun gives none, nor does one with another word in between.
    const auto head = [](const char* text) { return TakeBack::headKind(tokens(text)).value_or(QStringLiteral("-")); };
    EXPECT_EQ(head("red car"), "colour:car");
    EXPECT_EQ(head("the car"), "-");
    EXPECT_EQ(head("red"), "-");
    EXPECT_EQ(head("red fast car"), "-");
}

TEST(TakeBack, SameKind)
{
    // Shows the result as kind/count, where the count is how many words of the second text belong
    // to the group: "six o'clock" gives 1, because only "six" is taken.
    const auto same = [](const char* x, const char* y) {
        const auto r = TakeBack::sameKind(tokens(x), tokens(y));
        return r ? r->first + QLatin1Char('/') + QString::number(r->second) : QStringLiteral("-");
    };
    EXPECT_EQ(same("five", "six o'clock"), "number/1");
    EXPECT_EQ(same("red car", "blue car"), "colour:car/2");
    EXPECT_EQ(same("Tuesday", "Wednesday please"), "weekday/1");
    // Equal values are no correction, so there is nothing to swap.
    EXPECT_EQ(same("five", "five"), "-");
    EXPECT_EQ(same("two to three", "four to five"), "number/3");
    EXPECT_EQ(same("a John", "the car"), "-");
}

TEST(TakeBack, RangeGuard)
{
    // The indices are from 0, two 1, to 2, three 3, no 4, four 5, to 6, five 7. The guard holds
    // only for 3 and 5, where "three" closes one range and "four" opens the next; swapping just
    // those two words would leave "from two to four to five".
    const auto all = tokens("from two to three no four to five");
    EXPECT_FALSE(TakeBack::redoesRange(all, 0, 5));
    EXPECT_FALSE(TakeBack::redoesRange(all, 1, 5));
    EXPECT_TRUE(TakeBack::redoesRange(all, 3, 5));
    EXPECT_FALSE(TakeBack::redoesRange(all, 3, 7)); // nothing after Y
    // An index past the 8 words must give false, not a read beyond the list.
    EXPECT_FALSE(TakeBack::redoesRange(all, 3, 40));
}

TEST(TakeBack, SwapFit)
{
    struct Fit {
        const char* text;
        int y;
        int x;
        bool fits;
    };
    // Y and X are token indices; the kind is "number", one word, the sentence starting at 0.
    const Fit fits[] = {
        {"Meet me at five, no, six.", 5, 3, true},         {"We meet at five, no, six on mondays.", 5, 3, false},
        {"at five no six I think.", 3, 1, true},           {"at five no six we can go", 3, 1, false},
        {"Five, no, six we can go.", 2, 0, false},         {"at five no six is fine", 3, 1, false},
        {"at five no six and seven tomorrow", 3, 1, true}, {"at five no six too", 3, 1, false},
        {"at five no six as well", 3, 1, false},           {"five, no, six, seven people", 2, 0, true},
        {"at five no six a week and more", 3, 1, true},    {"at five no six thirty pm", 3, 1, true},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(TakeBack::standsIn(QString::fromUtf8(f.text), f.y, 1, QStringLiteral("number"), f.x, 0), f.fits)
            << f.text;
}

TEST(TakeBack, Mend)
{
    // The right part gets a capital because the left one ends a sentence. An empty left part, as
    // in the next line, counts as a sentence start too.
    EXPECT_EQ(Cleanup::mend(u"Hello.", u"world"), QStringLiteral("Hello. World"));
    EXPECT_EQ(Cleanup::mend(u"", u"send it"), QStringLiteral("Send it"));
    // White space on both sides of the seam becomes one space, and without a sentence end there is
    // no capital.
    EXPECT_EQ(Cleanup::mend(u"call me ", u"\tlater"), QStringLiteral("call me later"));
}

TEST(TakeBack, CueListInItsOwnOrder)
{
    // Stops here on a wrong count, since front() and back() need a list that is not empty.
    ASSERT_EQ(Cleanup::takeBackCues().size(), 15u);
    // "no" is also the first word of "no i mean", so a search that takes the first cue that fits
    // can find the longer one only while it stands earlier.
    EXPECT_EQ(Cleanup::takeBackCues().front(), (QStringList{"no", "i", "mean"}));
    EXPECT_EQ(Cleanup::takeBackCues().back(), (QStringList{"no"}));
}
