/*
 * Checks the steps by which a corrected text is compared with the delivered one. Words get a sound
 * key and are compared by sound and by letters; text is cut into tokens with a core and its
 * surrounding marks; locate then finds the delivered tokens within a longer or edited text and
 * lists what happened to each. The results are positions and steps, so most checks pin exact
 * indexes.
 */
#include "learning/Correction.h"

#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::Correction;
using namespace Qt::StringLiterals;

namespace {

std::vector<Token> toks(const QString& text) { return tokens(text); }

TEST(SoundAlike, PhoneticKeys)
{
    // Vowels survive only at the start, where O'Brien shows even an O becoming A. Silent letters
    // go, as in knight to NT, and th becomes 0. The same letters can differ by place: the g is
    // silent in signs but gives K in signal.
    const std::vector<std::pair<QString, QString>> cases{
        {u""_s, u""_s},           {u"…"_s, u""_s},           {u"-"_s, u""_s},           {u"x"_s, u"S"_s},
        {u"wh"_s, u"W"_s},        {u"xavier"_s, u"SFR"_s},   {u"knight"_s, u"NT"_s},    {u"phone"_s, u"FN"_s},
        {u"school"_s, u"SKL"_s},  {u"thomas"_s, u"0MS"_s},   {u"judge"_s, u"JJ"_s},     {u"dumb"_s, u"TM"_s},
        {u"which"_s, u"WX"_s},    {u"watch"_s, u"WX"_s},     {u"laugh"_s, u"L"_s},      {u"signs"_s, u"SNS"_s},
        {u"signal"_s, u"SKNL"_s}, {u"accept"_s, u"AKSPT"_s}, {u"O'Brien"_s, u"ABRN"_s}, {u"Kayla"_s, u"KL"_s},
        {u"Kaila"_s, u"KL"_s},    {u"right"_s, u"RT"_s},     {u"write"_s, u"RT"_s},     {u"Zoë"_s, u"S"_s},
        {u"r2d2"_s, u"R2T2"_s},
    };
    for (const auto& [word, expected] : cases)
        EXPECT_EQ(sound(word), expected) << word.toStdString();
}

TEST(SoundAlike, DistancesAndCeilings)
{
    EXPECT_DOUBLE_EQ(distance(u"abc", u"abd"), 1.0 / 3.0);
    // The number of edits is divided by the longer length, here 1 / 1. Two empty texts must give 0
    // and not a division by zero.
    EXPECT_DOUBLE_EQ(distance(u"a", u""), 1.0);
    EXPECT_DOUBLE_EQ(distance(u"", u"a"), 1.0);
    EXPECT_DOUBLE_EQ(distance(u"", u""), 0.0);
    // Characters, not code units: an emoji counts once.
    EXPECT_DOUBLE_EQ(distance(u"a😀", u"ab"), 0.5);
    EXPECT_DOUBLE_EQ(distances(u"Kayla", u"Kaila").second, 0.2);
    EXPECT_TRUE(soundAlike(u"Kayla", u"Kaila"));
    // Both words have the key RT, but four edits over five letters make 0.8, above the letter
    // ceiling of 0.6. Equal sound alone is not enough.
    EXPECT_DOUBLE_EQ(distances(u"right", u"write").second, 0.8);
    EXPECT_FALSE(soundAlike(u"right", u"write"));
    // Neither has a letter or a sound, so both distances are 0 and the pair counts as alike.
    EXPECT_TRUE(soundAlike(u"…", u"-"));
    EXPECT_EQ(key(u"Don’t"), u"don't"_s);
    EXPECT_EQ(letters(u"don’t"), letters(u"don't"));
    EXPECT_EQ(letters(u"O'Brien"), u"obrien"_s);
    EXPECT_EQ(key(u"Zoë"), u"zoe"_s);
}

TEST(SoundAlike, BoundsAreInclusive)
{
    // Letters three in five apart, keys equal: exactly at the letter ceiling.
    EXPECT_DOUBLE_EQ(distances(u"kalae", u"kiloi").second, 0.6);
    EXPECT_TRUE(soundAlike(u"kalae", u"kiloi"));
    // One more differing letter makes four in six, about 0.67, which is just over the ceiling.
    EXPECT_FALSE(soundAlike(u"kalaeu", u"kiloio"));
    // Keys one in three apart (KLT, KLS) pass; two in five (KLTR, KLSS) do not.
    EXPECT_TRUE(soundAlike(u"kelt", u"kels"));
    // The letters differ in two of five, 0.4, which is under their ceiling, so it is the sound
    // keys that refuse this pair.
    EXPECT_FALSE(soundAlike(u"keltr", u"kelss"));
}

TEST(Tokens, PiecesCoresAndRanges)
{
    const auto t = toks(u"  (hello), — … 😀 world\ndon’t"_s);
    // The dash, the ellipsis and the emoji stand alone without a letter or digit and give no
    // token.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, u"(hello),"_s);
    EXPECT_EQ(t[0].core, u"hello"_s);
    EXPECT_TRUE(t[0].lead);
    EXPECT_EQ(t[0].trail, u"),"_s);
    // A location and a length, covering the brackets and comma as well as the core.
    EXPECT_EQ(t[0].range, (Span{2, 8}));
    EXPECT_EQ(t[1].core, u"world"_s);
    EXPECT_FALSE(t[1].lead);
    EXPECT_EQ(t[1].range.location, 18); // the emoji counts two units
    EXPECT_EQ(t[2].key, u"don't"_s);
    EXPECT_EQ(t[2].trail, u""_s);

    // A decomposed accent and a number with a keycap mark belong to their character, not to what trails it.
    const auto marks = toks(u"Jos\u0065\u0301, 5\uFE0F\u20E3"_s);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].core, u"Jos\u0065\u0301"_s);
    EXPECT_EQ(marks[0].trail, u","_s);
    EXPECT_EQ(marks[1].core, u"5\uFE0F\u20E3"_s);
    EXPECT_EQ(marks[1].trail, u""_s);
}

std::vector<Step> steps(const Place& place)
{
    std::vector<Step> out;
    for (const Op& op : place.ops)
        out.push_back(op.step);
    return out;
}

TEST(Locate, DropsTheFirstOfARepeatedWord)
{
    const auto [place, twice] = locate(toks(u"the the cat sat"_s), toks(u"the cat sat"_s), std::nullopt);
    EXPECT_EQ(steps(place), (std::vector{Step::dropped, Step::same, Step::same, Step::same}));
    EXPECT_EQ(place.ops[0].d, 0);
    EXPECT_EQ(place.start, 0);
    // The end is one past the last matched token and counts in the second text, which has three.
    EXPECT_EQ(place.end, 3);
    EXPECT_FALSE(twice);
}

TEST(Locate, AnUneditedCopyBeatsAnEditedOne)
{
    const auto [place, twice] =
        locate(toks(u"meet kayla at noon"_s), toks(u"meet kaila at noon and then meet kayla at noon"_s), std::nullopt);
    // The first copy, tokens 0 to 3, would need one change; the copy at 6 to 9 needs none and wins
    // although it comes later.
    EXPECT_EQ(place.start, 6);
    EXPECT_EQ(place.end, 10);
    EXPECT_FALSE(twice);
}

TEST(Locate, TwoEqualCopiesAreTwiceAndNearChooses)
{
    const auto d = toks(u"meet kayla at noon"_s);
    const auto f = toks(u"meet kaila at noon, then meet kaila at noon"_s);
    const auto first = locate(d, f, std::nullopt);
    EXPECT_TRUE(first.twice);
    EXPECT_EQ(first.place.end, 4); // the smaller end wins the last tie
    // The copies end at 4 and 9. A near of 9 picks the second; a near of 3 is 1 away from the
    // first and 6 from the second.
    EXPECT_EQ(locate(d, f, 9).place.end, 9);
    EXPECT_EQ(locate(d, f, 3).place.end, 4);
    EXPECT_EQ(steps(first.place), (std::vector{Step::same, Step::changed, Step::same, Step::same}));
}

TEST(Locate, SlidesARunOfAddsUpToTheNextChange)
{
    // "a b" typed before "a c": the added "a" pairs with the delivered "a" and the change moves next to "c".
    const auto [place, twice] = locate(toks(u"x a b y"_s), toks(u"x a a c y"_s), std::nullopt);
    (void)twice;
    ASSERT_EQ(place.ops.size(), 5u);
    EXPECT_EQ(place.ops[1], (Op{Step::same, 1, 1}));
    EXPECT_EQ(place.ops[2].step, Step::added);
    // Only the index in the second text is checked, since an added word has no delivered partner.
    EXPECT_EQ(place.ops[2].f, 2);
    EXPECT_EQ(place.ops[3], (Op{Step::changed, 2, 3}));
}

} // namespace
