/*
 * Checks the clean-up of dictated text: fillers are cut, spoken corrections are resolved, and
 * dictionary words get their written form. The locale decides how much of this applies, with the
 * full treatment for English or no locale. One entry point returns only the text, while the traced
 * one also lists the edits, and the two must agree. Tests that need a dictionary use a fixture,
 * since the word list is set for the whole process.
 */
#include "cleanup/Cleanup.h"

#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "support/TempDir.h"

#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;
using Cleanup::Edit;

namespace {

// Both strings are UTF-8 and must be read with fromUtf8, as the two tests that walk the table do.
struct Case {
    const char* in;
    const char* out;
};

// The clean-up of an English take with clean-up on.
const Case englishCases[] = {
    {"so um, I think uh... we should", "So I think we should"},
    {"Um, hello there", "Hello there"},
    {"I think hmm.", "I think"},
    {"Great. um, thanks", "Great. Thanks"},
    {"hello  world ,", "Hello world."},
    {"wait.. what...", "Wait. what..."},
    {"UM so Hmm yes MHM", "So yes"},
    {"umbrella hum re-um um-hm uh-huh umm uhh hmmm hm", "Umbrella hum re-um um-hm uh-huh umm uhh hmmm hm"},
    {"mm-hmm that works mmhm", "That works"},
    {"first um\nsecond", "First second"},
    {"Done.\num, next", "Done.\nnext"},
    // A full stop that opens a name keeps the blank before it.
    {"Open the .env file.", "Open the .env file."},
    {"It is .5 of it .", "It is .5 of it."},
    {"", ""},
};

} // namespace

TEST(Cleanup, EnglishTakesAreCleaned)
{
    // A filler takes its own punctuation along, and the sentence start is capitalised again:
    // "Great. um, thanks" gives "Great. Thanks". Words that merely contain a filler stay, such as
    // umbrella or uh-huh. A closing comma turns into a full stop, and two dots shrink to one while
    // three are kept.
    for (const Case& c : englishCases)
        EXPECT_EQ(Cleanup::text(QString::fromUtf8(c.in), QStringLiteral("en_US")), QString::fromUtf8(c.out)) << c.in;
}

TEST(Cleanup, TheCleanTextWithoutALocaleIsEnglish)
{
    for (const Case& c : englishCases)
        EXPECT_EQ(Cleanup::text(QString::fromUtf8(c.in), std::nullopt), QString::fromUtf8(c.out)) << c.in;
    // The correction removes what it takes back together with its cue, so "five, no," goes and
    // "six" stays.
    EXPECT_EQ(Cleanup::text(u"Meet me at five, no, six.", std::nullopt), QStringLiteral("Meet me at six."));
}

TEST(Cleanup, OtherLanguagesKeepUhAndUmAndAreLeftAsTheyCame)
{
    const std::optional<QString> german = QStringLiteral("de_DE");
    EXPECT_EQ(Cleanup::text(u"uh um ja", german), QStringLiteral("uh um ja"));
    // Sounds such as erm and hmm are cut in German too, and the capital appears along with that
    // cut. The lines around this one have nothing to cut and come back unchanged, double blanks
    // included.
    EXPECT_EQ(Cleanup::text(u"ja erm hmm mm-hmm gut", german), QStringLiteral("Ja gut"));
    EXPECT_EQ(Cleanup::text(u"hello  world ,", german), QStringLiteral("hello  world ,"));
    // No take-back repair outside English, even with an English cue.
    EXPECT_EQ(Cleanup::text(u"Meet me at five, no, six.", german), QStringLiteral("Meet me at five, no, six."));
}

TEST(Cleanup, CutTextsAreReportedTrimmed)
{
    QStringList cuts;
    (void)Cleanup::removeFillers(u"Um, so", Cleanup::Language::english, [&](const QString& c) { cuts << c; });
    (void)Cleanup::removeFillers(u"so, erm… right", Cleanup::Language::english, [&](const QString& c) { cuts << c; });
    // The callback gets the filler with its own punctuation but without the blanks around it.
    EXPECT_EQ(cuts, (QStringList{"Um,", "erm…"}));
}

TEST(Cleanup, EnglishLocales)
{
    // Blanks around the locale, letter case and a leading separator do not matter, and an empty
    // locale counts as English.
    for (const char* yes : {"en", "en_US", "en-GB", "EN", " en\t", "", "-en"})
        EXPECT_TRUE(Cleanup::isEnglish(QString::fromUtf8(yes))) << yes;
    EXPECT_TRUE(Cleanup::isEnglish(std::nullopt));
    // The language part is compared whole, so eng is no match for en. A lone separator is not
    // treated like an empty locale.
    for (const char* no : {"eng", "fr_FR", "de-DE", "-", "_"})
        EXPECT_FALSE(Cleanup::isEnglish(QString::fromUtf8(no))) << no;
}

TEST(Cleanup, EditKindsReadOnlyTheirRawValues)
{
    EXPECT_EQ(Cleanup::kindFromRaw(u"take-back"), Edit::Kind::takeBack);
    // The spelling of the enumerator is refused; only the raw value with the hyphen is read.
    EXPECT_EQ(Cleanup::kindFromRaw(u"takeBack"), std::nullopt);
    EXPECT_EQ(Cleanup::rawValue(Edit::Kind::dictionary), QStringLiteral("dictionary"));
}

TEST(Cleanup, EightRepairsAtMost)
{
    QString text;
    // Nine sentences with one correction each go one past the limit, so eight are repaired and
    // exactly one keeps its "five, no, six".
    for (int i = 0; i < 9; ++i)
        text += QStringLiteral("Meet at five, no, six. ");
    const auto traced = Cleanup::traced(text, QStringLiteral("en"));
    const auto takeBacks = std::count_if(traced.edits.begin(), traced.edits.end(),
                                         [](const Edit& e) { return e.kind == Edit::Kind::takeBack; });
    EXPECT_EQ(takeBacks, 8);
    EXPECT_EQ(traced.text.count(QStringLiteral("five, no, six")), 1);
}

// Gives each test an empty dictionary in a temporary folder. The file setting is shared by the
// process, so TearDown puts the default back; otherwise later tests would look in a folder that
// has been removed.
class CleanupWithDictionary : public ::testing::Test {
protected:
    void SetUp() override
    {
        WordList::setFile(dir.file(QStringLiteral("dictionary.json")));
        WordRules::setFileOverride(std::nullopt);
    }
    void TearDown() override { WordList::setFile(WordList::defaultFile()); }
    test::TempDir dir;
};

TEST_F(CleanupWithDictionary, EditsComeGroupedAndTheSwitchKeepsOnlyTheDictionary)
{
    const QString bare = QString::fromLatin1(Cleanup::version);
    EXPECT_EQ(Cleanup::versionKey(), bare);
    ASSERT_TRUE(WordList::add(u"New York"));
    EXPECT_TRUE(Cleanup::versionKey().startsWith(bare + QStringLiteral(",rules-")));
    // The suffix is ",rules-" with 7 characters and then 8 more. It appears only once the
    // dictionary has an entry, so a changed dictionary can be told from the bare version.
    EXPECT_EQ(Cleanup::versionKey().size(), bare.size() + 7 + 8);

    const QString heard = QStringLiteral("Fly to new york on Tuesday, no, Wednesday um thanks");
    const auto on = Cleanup::traced(heard, QStringLiteral("en_US"));
    EXPECT_EQ(on.text, QStringLiteral("Fly to New York on Wednesday thanks"));
    ASSERT_EQ(on.edits.size(), 3u);
    // Edits are grouped by kind and not by place: "um" comes first although "new york" stands
    // earlier in the sentence. An empty replacement means that the text was cut.
    EXPECT_EQ(on.edits[0], (Edit{Edit::Kind::filler, QStringLiteral("um"), {}}));
    EXPECT_EQ(on.edits[1], (Edit{Edit::Kind::dictionary, QStringLiteral("new york"), QStringLiteral("New York")}));
    EXPECT_EQ(on.edits[2], (Edit{Edit::Kind::takeBack, QStringLiteral("Tuesday, no,"), {}}));

    // With the switch off, the filler and the correction stay in the text, but the dictionary is
    // still applied.
    const auto off = Cleanup::traced(heard, QStringLiteral("en_US"), Cleanup::Switch::off);
    EXPECT_EQ(off.text, QStringLiteral("Fly to New York on Tuesday, no, Wednesday um thanks"));
    ASSERT_EQ(off.edits.size(), 1u);
    EXPECT_EQ(off.edits[0].kind, Edit::Kind::dictionary);
}

TEST_F(CleanupWithDictionary, AnyTextPassesWithoutACrash)
{
    ASSERT_TRUE(WordList::add(u"Łódź Café"));
    ASSERT_TRUE(WordList::add(u"x.* (b"));
    // A high surrogate and a low one, each without its partner, make this text malformed UTF-16.
    const QString lone = QStringLiteral("no ") + QChar(0xD800) + QStringLiteral(" um, ") + QChar(0xDC00);
    const QStringList texts{QString(),
                            QStringLiteral("👍🏽 um, no, 👨‍👩‍👧 sorry, wait"),
                            QStringLiteral("e\u0301te\u0301 no, cafe\u0301 i mean lodz cafe"),
                            lone,
                            QStringLiteral("東京に行く, no, 大阪"),
                            QStringLiteral("Привет, no, мир. sorry. x.* (b"),
                            QStringLiteral("مرحبا um no wait"),
                            QStringLiteral("no no no no sorry sorry wait wait"),
                            QStringLiteral(",,,...!!! ?? -- -5, no, €"),
                            QStringLiteral("five, no, six, no, seven, no, eight, no, nine")};
    for (const QString& text : texts)
        for (const char* locale : {"en_US", "ja_JP"}) {
            const auto traced = Cleanup::traced(text, QString::fromLatin1(locale));
            // The bound keeps the list of edits from growing without limit on odd input.
            EXPECT_LE(traced.edits.size(), 64u);
        }
    // Random texts from a pool of awkward pieces.
    const QStringList pool{"no",     "No,",
                           "sorry",  "i",
                           "mean",   "wait",
                           "um",     "uh,",
                           "five",   "5",
                           "-",      "€",
                           "$5",     "to",
                           "the",    "red",
                           "Box",    ".",
                           "?",      "!",
                           ",",      "\n",
                           "é",      "👍🏽",
                           "東京",   QString(QChar(0xD800)),
                           "\u0301", "'",
                           "’s",     "x.* (b",
                           "mm-hmm", " "};
    // The fixed seed makes the 300 texts the same on every run, so a failure can be repeated. The
    // seed carries on from round to round, which keeps the rounds different.
    quint32 seed = 7;
    for (int round = 0; round < 300; ++round) {
        QString text;
        for (int i = 0; i < 24; ++i) {
            // Unsigned arithmetic wraps, so overflow is well defined. The first step gives 7 *
            // 1664525 + 1013904223 = 1025555898; modulo the 32 pieces that is 26, the combining
            // accent.
            seed = seed * 1664525u + 1013904223u;
            text += pool[static_cast<qsizetype>(seed % static_cast<quint32>(pool.size()))];
            // One bit of the seed decides on a blank, so some pieces run together into words that
            // no list would contain. It is set in 1025555898, so the first accent is followed by a
            // blank.
            if (seed & 0x100u)
                text += QLatin1Char(' ');
        }
        // Whatever the text, the clean-up is a function of it: the same text gives the same words and edits.
        const auto once = Cleanup::traced(text, QStringLiteral("en_US"));
        const auto again = Cleanup::traced(text, QStringLiteral("en_US"));
        EXPECT_EQ(once.text, again.text) << text.toStdString();
        EXPECT_EQ(once.edits, again.edits) << text.toStdString();
        // The plain entry point must give the same words as the traced one.
        EXPECT_EQ(Cleanup::text(text, QStringLiteral("en_US")), once.text) << text.toStdString();
    }
    // The dictionary word is matched as written, never read as an expression.
    EXPECT_EQ(Cleanup::text(u"the X.* (B thing", QStringLiteral("en")), QStringLiteral("The x.* (b thing"));
    // Read as a pattern, the dot and star would match "xyz" here. Only the first letter changes,
    // as in any English take.
    EXPECT_EQ(Cleanup::text(u"the xyz (b thing", QStringLiteral("en")), QStringLiteral("The xyz (b thing"));
}
