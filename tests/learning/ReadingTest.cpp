#include "learning/Reading.h"

#include "FakeJudge.h"
#include "dictionary/QtPrinting.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::Correction;
using namespace Qt::StringLiterals;

namespace {

const QDateTime at = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());

WordList::Word word(const QString& id, const QString& text)
{
    return {id, text, QDateTime::fromSecsSinceEpoch(100, QTimeZone::utc()), std::nullopt};
}

const std::vector<WordList::Word> words{word(u"k"_s, u"Keldra"_s), word(u"y"_s, u"Krystal"_s),
                                        word(u"t"_s, u"Thea"_s),   word(u"a"_s, u"Kelly"_s),
                                        word(u"b"_s, u"Kelli"_s),  word(u"n"_s, u"Ana Lucia"_s)};

Reading reading(const QString& delivered, const QString& field, const WordRules::Entries& entries = {})
{
    return read(delivered, field, words, entries, test::fakeJudge(), at);
}

WordRules::Entries learnedFor(const QString& id, const QString& spelling, const QString& heard, const QString& written)
{
    WordRules::Entry entry;
    entry.spelling = spelling;
    entry.learned = std::vector<WordRules::Learned>{{heard, written, u"2026-01-01T00:00:00Z"_s}};
    return {{id, entry}};
}

struct OneRegion {
    const char16_t* delivered;
    const char16_t* field;
    Reason reason;
    const char16_t* heard = u""; ///< the lesson's pair, when one is taught
    const char16_t* written = u"";
    const char16_t* why = u"";
};

TEST(Judging, OneRegionTable)
{
    const std::vector<OneRegion> cases{
        {u"the cat sat", u"the dog sat", Reason::notSoundAlike},
        {u"I told kelldra", u"I told Keldra", Reason::learned, u"kelldra", u"Keldra", u"not a word: kelldra"},
        // The possessive was heard as a plain "s": the pair keeps it.
        {u"I told kelldras", u"I told Keldra's", Reason::learned, u"kelldras", u"Keldra's", u"not a word: kelldras"},
        {u"I told kelldra's", u"I told Keldra's", Reason::learned, u"kelldra", u"Keldra", u"not a word: kelldra"},
        // A possessive the person added is grammar, not spelling: the pair teaches the plain word.
        {u"I told kelldra", u"I told Keldra’s", Reason::learned, u"kelldra", u"Keldra", u"not a word: kelldra"},
        {u"I told jaxon", u"I told Jaxxon", Reason::learned, u"jaxon", u"Jaxxon",
         u"not a word: jaxon; adds \"Jaxxon\" to the Dictionary"},
        {u"I told jaxon", u"I told Jaxxon's", Reason::learned, u"jaxon", u"Jaxxon",
         u"not a word: jaxon; adds \"Jaxxon\" to the Dictionary"},
        {u"we saw crystal", u"we saw Krystal's", Reason::learned, u"saw crystal", u"saw Krystal",
         u"a real word, kept with the word before"},
        {u"we meet every day", u"we meet everyday", Reason::notInDictionary},
        {u"I told you dont", u"I told you don't", Reason::casingOrPunctuation},
        {u"I told Keldra", u"I told kelldra", Reason::undone},
        {u"we saw crystal yesterday", u"we saw Krystal yesterday", Reason::learned, u"saw crystal", u"saw Krystal",
         u"a real word, kept with the word before"},
        {u"Saw crystal yesterday", u"Saw Krystal yesterday", Reason::learned, u"saw crystal", u"saw Krystal",
         u"a real word, kept with the word before"},
        {u"crystal, we saw", u"Krystal, we saw", Reason::learned, u"crystal we", u"Krystal we",
         u"a real word, kept with the word after"},
        {u"Done. crystal", u"Done. Krystal", Reason::noNeighbour},
        {u"we saw (crystal", u"we saw (Krystal", Reason::noNeighbour},
        {u"we saw the today", u"we saw Thea today", Reason::grammarWord},
        {u"we saw kelly today", u"we saw Kelli today", Reason::otherWord},
        {u"we saw the cat", u"we saw the big fat cat", Reason::added},
        {u"we saw the big cat", u"we saw the cat", Reason::removed},
        {u"so we saw a b c d there", u"so we saw Ana Lucia Bell Cox there", Reason::tooLong},
        {u"we saw meet today", u"we saw meat today", Reason::everyday},
        {u"we saw jaxon today", u"we saw jacksun today", Reason::newWord},
        // A two-word dictionary word completed by the unchanged token beside the written one.
        {u"we saw anna Lucia", u"we saw Ana Lucia", Reason::learned, u"anna lucia", u"Ana Lucia",
         u"a real word, kept with the name Lucia"},
    };
    for (const OneRegion& c : cases) {
        const QString delivered = QString::fromUtf16(c.delivered);
        const Reading r = reading(delivered, QString::fromUtf16(c.field));
        SCOPED_TRACE(delivered.toStdString());
        EXPECT_FALSE(r.reason.has_value()) << text(*r.reason).toStdString();
        ASSERT_EQ(r.findings.size(), 1u);
        EXPECT_EQ(text(r.findings[0].reason), text(c.reason));
        if (c.reason != Reason::learned) {
            EXPECT_TRUE(r.lessons().empty());
            continue;
        }
        ASSERT_EQ(r.lessons().size(), 1u);
        const Lesson lesson = r.lessons()[0];
        EXPECT_EQ(lesson.learned.heard, QString::fromUtf16(c.heard));
        EXPECT_EQ(lesson.learned.written, QString::fromUtf16(c.written));
        EXPECT_EQ(lesson.why, QString::fromUtf16(c.why));
        EXPECT_EQ(lesson.learned.at, u"2026-03-04T05:06:07Z"_s);
    }
}

TEST(Judging, LessonWordsAndEntries)
{
    const Reading known = reading(u"I told kelldra"_s, u"I told Keldra"_s);
    EXPECT_EQ(known.lessons().at(0).word, LessonWord(KnownWord{u"k"_s}));
    const Reading fresh = reading(u"I told jaxon"_s, u"I told Jaxxon"_s);
    EXPECT_EQ(fresh.lessons().at(0).word, LessonWord(NewWord{u"Jaxxon"_s}));

    const auto already = learnedFor(u"k"_s, u"Keldra"_s, u"Kelldra"_s, u"Keldra"_s);
    EXPECT_EQ(reading(u"I told kelldra"_s, u"I told Keldra"_s, already).findings.at(0).reason, Reason::known);
    const auto covering = learnedFor(u"a"_s, u"Kelly"_s, u"kellie"_s, u"Kelly"_s);
    EXPECT_EQ(reading(u"we saw kellie today"_s, u"we saw Kelli today"_s, covering).findings.at(0).reason,
              Reason::covered);
}

TEST(Reading, EarlyReasons)
{
    EXPECT_EQ(reading(u" … - "_s, u"anything"_s).reason, Reason::unchanged);
    EXPECT_EQ(reading(u"hello there"_s, u" — "_s).reason, Reason::notFound);
    EXPECT_EQ(reading(u"Hello there"_s, u"hello, there!"_s).reason, Reason::casingOrPunctuation);
    EXPECT_EQ(reading(u"hello   there"_s, u"hello\nthere"_s).reason, Reason::unchanged);
    EXPECT_EQ(reading(u"one two three four"_s, u"five six seven eight"_s).reason, Reason::notFound);
    const Reading three = reading(u"one two three"_s, u"five six seven"_s);
    EXPECT_FALSE(three.reason.has_value());
    EXPECT_EQ(three.findings.size(), 1u);
    EXPECT_EQ(reading(u"I told kelldra"_s, u"I told Keldra and I told Keldra"_s).reason, Reason::twice);
    EXPECT_TRUE(reading(u"I told kelldra"_s, u"I told Keldra and I told Keldra"_s).findings.empty());
    EXPECT_EQ(reading(u"I told kelldra"_s, u"I told Keldra and I told kelldra"_s).reason, Reason::unchanged);
}

TEST(Reading, RegionsAndTheirVerdicts)
{
    const Reading scattered = reading(u"go to the shop now"_s, u"go to to the top now"_s);
    EXPECT_EQ(scattered.reason, Reason::scattered);
    ASSERT_EQ(scattered.findings.size(), 2u);
    EXPECT_EQ(scattered.findings[0].reason, Reason::added);
    EXPECT_TRUE(scattered.lessons().empty());

    const Reading rewrite = reading(u"we saw the cat sit on the mat today"_s, u"we see a cat sit in the mat to day"_s);
    EXPECT_EQ(rewrite.reason, Reason::rewrite);
    EXPECT_GT(rewrite.findings.size(), 2u);
    EXPECT_EQ(reading(u"the cat sat on the mat"_s, u"a dog sat in a mat"_s).reason, Reason::rewrite);

    const Reading split = reading(u"I met Jon. He came today"_s, u"I met John. She came today"_s);
    ASSERT_EQ(split.findings.size(), 2u);
    EXPECT_EQ(split.findings[0].heard, u"Jon."_s);
    EXPECT_EQ(split.findings[0].written, u"John."_s);
    EXPECT_EQ(split.findings[1].heard, u"He"_s);
    const Reading whole = reading(u"I met Jon. He came today"_s, u"I met John she came today"_s);
    ASSERT_EQ(whole.findings.size(), 1u);
    EXPECT_EQ(whole.findings[0].heard, u"Jon. He"_s);

    const Reading dropped = reading(u"the the cat sat"_s, u"the cat sat"_s);
    ASSERT_EQ(dropped.findings.size(), 1u);
    EXPECT_EQ(dropped.findings[0].reason, Reason::removed);
    EXPECT_EQ(dropped.findings[0].heard, u"the"_s);
    EXPECT_EQ(dropped.findings[0].written, u""_s);
}

TEST(Reading, SummaryAndWhy)
{
    const Reading two = reading(u"I told kelldra we meet every day now"_s, u"I told Keldra we meet everyday now"_s);
    EXPECT_FALSE(two.reason.has_value());
    EXPECT_EQ(two.summary(1), u"learned 1 (not: not a Dictionary word)"_s);
    EXPECT_EQ(two.summary(0), u"learned 0 (not: not a Dictionary word)"_s);
    EXPECT_EQ(two.why(), u"\"kelldra\" to \"Keldra\": learned \"kelldra\" to \"Keldra\"; \"every day\" to "
                         u"\"everyday\": not a Dictionary word"_s);
    const Reading same = reading(u"the cat"_s, u"the cat"_s);
    EXPECT_EQ(same.summary(), u"the paste is as it was"_s);
    EXPECT_EQ(same.why(), u"the paste is as it was"_s);
    const Reading scattered = reading(u"go to the shop now"_s, u"go to to the top now"_s);
    EXPECT_EQ(scattered.summary(), text(Reason::scattered));
    EXPECT_TRUE(scattered.why().startsWith(text(Reason::scattered) + u" (\"\" to \"to\": words added"_s));
    EXPECT_EQ(reasonFromText(u"not a sound-alike"), Reason::notSoundAlike);
    EXPECT_FALSE(reasonFromText(u"nothing like it").has_value());
}

} // namespace
