/*
 * Checks text handling by graphemes, words, code points and case, and regular expressions in ICU
 * syntax. Offsets into a QString count UTF-16 units, so the samples use accents, emoji and
 * surrogates, where units, code points and visible characters differ.
 */
#include "base/Text.h"
#include "base/Regex.h"

#include <gtest/gtest.h>

using namespace tolva;

TEST(Text, GraphemesCountWhatAPersonSees)
{
    EXPECT_EQ(Text::graphemeCount(u""), 0);
    EXPECT_EQ(Text::graphemeCount(u"e\u0301te\u0301"), 3);    // é with a combining accent, t, é
    EXPECT_EQ(Text::graphemeCount(u"👍🏽"), 1);           // emoji with a skin tone
    EXPECT_EQ(Text::graphemeCount(u"👨‍👩‍👧"), 1); // a family joined by ZWJ
    EXPECT_EQ(Text::graphemes(u"a👍🏽b"), (QStringList{"a", "👍🏽", "b"}));
}

TEST(Text, FoldingIgnoresCaseEverywhere)
{
    // The sharp s folds to two letters, so folded text can be longer than its source and offsets
    // do not carry over.
    EXPECT_EQ(Text::foldCase(u"Straße"), Text::foldCase(u"STRASSE"));
    EXPECT_EQ(Text::uppercased(u"straße"), QString("STRASSE"));
    // Under Turkish rules the dotted capital becomes a plain i; the general rule would leave a
    // combining dot behind it.
    EXPECT_EQ(Text::lowercased(u"İ", "tr"), QString("i"));
}

TEST(Text, WordsSkipPunctuationAndEmoji)
{
    const QString text = QStringLiteral("Don't stop, 3.5 km 👍 Keldra's!");
    QStringList found;
    for (const auto& word : Text::words(text, "en"))
        found << text.mid(word.start, word.length);
    EXPECT_EQ(found, (QStringList{"Don't", "stop", "3.5", "km", "Keldra's"}));
}

TEST(Text, LoneSurrogatesAreFound)
{
    // The surrogate is added as a QChar because a string literal cannot name one by its code
    // point.
    const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_FALSE(Text::isWellFormed(broken));
    EXPECT_EQ(Text::wellFormed(broken), QStringLiteral("a\uFFFDb"));
    EXPECT_TRUE(Text::isWellFormed(u"😀"));
}

TEST(Text, CodePointOffsetsConvertBothWays)
{
    const QString text = QStringLiteral("a😀b");
    EXPECT_EQ(Text::codePointCount(text), 3);
    // The emoji takes two units, so two code points end at unit 3. A count past the end, such as
    // 99, stops at the length of 4.
    EXPECT_EQ(Text::codePointsToUtf16(text, 2), 3);
    EXPECT_EQ(Text::utf16ToCodePoints(text, 3), 2);
    EXPECT_EQ(Text::codePointsToUtf16(text, 99), 4);
    // One unit a code point: the offsets of a stretch that an accessibility interface gives.
    EXPECT_EQ(Text::oneUnitPerCodePoint(text), QStringLiteral("a\uFFFDb"));
}

TEST(Regex, FindsAndReplacesWithIcuSyntax)
{
    auto re = Regex::make(u"\\b(um+|uh)\\b,?\\s*", Regex::Case::insensitive);
    ASSERT_TRUE(re);
    // The comma and blank after a match go with it: "Um, " and "uh " are cut, which leaves "so we
    // go".
    EXPECT_EQ(re->replaceAll(u"Um, so uh we go", u""), QString("so we go"));
    EXPECT_FALSE(Regex::make(u"(unclosed"));
}

TEST(Regex, EscapedLiteralsAreNeverExpressions)
{
    for (const QString& literal :
         {QStringLiteral("C++"), QStringLiteral("a.b*(c)"), QStringLiteral("[x]\\Q"), QStringLiteral("$HOME^")}) {
        auto re = Regex::make(Regex::escape(literal));
        ASSERT_TRUE(re) << literal.toStdString();
        EXPECT_TRUE(re->matchesWhole(literal)) << literal.toStdString();
        EXPECT_FALSE(re->contains(u"zzz"));
    }
}
