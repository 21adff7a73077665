/*
 * Pins down how heard text is normalised, how a Lexicon judges a mishearing of a term, and how
 * WordTagger classes words within a sentence. The lexicon tests go from single-word questions
 * through classify(), which returns a verdict with its reason, to promotion(), which weighs how
 * many clips a hearing came from. They use the installed word sources through one shared Lexicon,
 * so the example words depend on what those sources list.
 */
#include "dictionary/Lexicon.h"
#include "dictionary/HeardText.h"
#include "dictionary/WordTagger.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

const Lexicon& lexicon()
{
    // Built on the first call and then reused, so the sources are not loaded again for each test.
    static const Lexicon shared;
    return shared;
}

std::optional<LexicalClass> classAt(const QString& text, const char* word)
{
    // indexOf() finds the first match, even inside a longer word, so the sentence must not contain
    // the letters earlier.
    return WordTagger::shared().lexicalClass(text, text.indexOf(QString::fromUtf8(word)));
}

} // namespace

TEST(HeardText, KeysAndSurfaces)
{
    // key() turns the hyphen into a space and drops the apostrophe, while surface() keeps both and
    // strips only the punctuation around words. Text made of punctuation alone gives an empty key.
    EXPECT_EQ(HeardText::key(u"Tol-va’s!"), "tol vas");
    EXPECT_EQ(HeardText::key(u"Über"), "uber");
    EXPECT_EQ(HeardText::key(u"?!…"), "");
    EXPECT_EQ(HeardText::surface(u"Tol-va’s!"), "tol-va’s");
    EXPECT_EQ(HeardText::surface(u"“Re-do,” Tolva’s."), "re-do tolva’s");
    EXPECT_EQ(HeardText::letters(u"Tol va"), HeardText::letters(u"tolva"));
}

TEST(Lexicon, WordTests)
{
    const Lexicon& lex = lexicon();
    EXPECT_TRUE(lex.hasVocabulary());
    EXPECT_TRUE(lex.known("table"));
    EXPECT_TRUE(lex.known("robo"));
    // The term itself is not a listed word, and the verdicts below rely on that.
    EXPECT_FALSE(lex.known("tolva"));
    EXPECT_TRUE(lex.everyday("Table"));
    EXPECT_FALSE(lex.everyday("kubernetes"));
    EXPECT_TRUE(lex.name("Mary"));
    EXPECT_FALSE(lex.name("table"));
    // True for a name and for a word the list lacks, false for an ordinary listed word.
    EXPECT_TRUE(lex.recase("New York"));
    EXPECT_TRUE(lex.recase("Tolva"));
    EXPECT_FALSE(lex.recase("table"));
    EXPECT_TRUE(lex.common("tables"));
}

TEST(Lexicon, Verdicts)
{
    const Lexicon& lex = lexicon();
    using Verdict = std::pair<QString, QString>;
    // The arguments are the heard text, how often it was heard, and the term it may stand for.
    EXPECT_EQ(lex.classify("", 3, "Tolva"), (Verdict{"dropped", "nothing heard"}));
    // Joined up, "tol va" is the term itself, so no real word can be harmed by replacing it.
    EXPECT_EQ(lex.classify("tol va", 3, "Tolva"), (Verdict{"safe", "the spelling, split or joined"}));
    EXPECT_EQ(lex.classify("tolba", 1, "Tolva"), (Verdict{"dropped", "heard once"}));
    EXPECT_EQ(lex.classify("to", 3, "Tolva"), (Verdict{"dropped", "a grammar word or a sound"}));
    // One unlisted word makes the whole phrase safe, although "table" is real; the reason names
    // that word.
    EXPECT_EQ(lex.classify("table vah", 3, "Tolva"), (Verdict{"safe", "not a word: vah"}));
    // Being heard six times does not rescue an everyday phrase.
    EXPECT_EQ(lex.classify("tall and fast", 6, "Tolva"), (Verdict{"dropped", "an everyday phrase"}));
    EXPECT_EQ(lex.classify("total", 2, "Tolva"), (Verdict{"ambiguous", "a real word or name"}));
    EXPECT_EQ(lex.classify("tall fast", 2, "Tolva"), (Verdict{"ambiguous", "made of real words"}));
}

TEST(Lexicon, Promotions)
{
    const Lexicon& lex = lexicon();
    EXPECT_EQ(lex.promotion("total", 2, 16), std::nullopt);
    // A word in the word list that the everyday vocabulary lacks is rare.
    const QString rare = QStringLiteral("crawfish");
    // The next cases rest on this. If the vocabulary gained the word, the test stops here instead
    // of failing further on for an unclear reason.
    ASSERT_FALSE(lex.inVocabulary(rare));
    EXPECT_EQ(lex.promotion(rare, 3, 16), std::nullopt);
    // Four of 16 clips, a quarter, is enough for a rare word, and three is not. A phrase of real
    // words needs five.
    EXPECT_EQ(lex.promotion(rare, 4, 16), QString("promoted: a rare word heard in 4 of 16 clips"));
    // Being heard in every clip does not suffice by itself: 7 of 7 gives nothing, though it is
    // more hits than the 4 that passed out of 16.
    EXPECT_EQ(lex.promotion(rare, 7, 7), std::nullopt);
    EXPECT_EQ(lex.promotion("tall fast", 5, 16), QString("promoted: a phrase heard in 5 of 16 clips"));
    EXPECT_EQ(lex.promotion("tall fast", 4, 16), std::nullopt);
    // Nine clips is well past the five a phrase needs, yet putting "two" or "mary" in place of
    // "tall" blocks the promotion.
    EXPECT_EQ(lex.promotion("two fast", 9, 16), std::nullopt);
    EXPECT_EQ(lex.promotion("mary fast", 9, 16), std::nullopt);

    // Without the everyday vocabulary every listed word would look rare: no single word is promoted then.
    Lexicon::Sources bare = Lexicon::Sources::system();
    // Only the vocabulary is emptied; the other system sources stay, so phrases can still be
    // promoted.
    bare.vocabulary.clear();
    const Lexicon without(bare);
    EXPECT_EQ(without.promotion("table", 16, 16), std::nullopt);
    EXPECT_EQ(without.promotion("tall fast", 16, 16), QString("promoted: a phrase heard in 16 of 16 clips"));
}

TEST(WordTagger, ClassesInTheirSentences)
{
    // Without its data the tagger could not give meaningful classes, so the test stops here.
    ASSERT_TRUE(WordTagger::shared().loaded());
    const QString hammer = QStringLiteral("Bring the hammer, I mean wrench.");
    EXPECT_EQ(classAt(hammer, "hammer"), LexicalClass::noun);
    EXPECT_EQ(classAt(hammer, "wrench"), LexicalClass::noun);
    EXPECT_EQ(classAt(hammer, "Bring"), LexicalClass::verb);
    EXPECT_EQ(classAt(QStringLiteral("at five no six he went home"), "went"), LexicalClass::verb);
    EXPECT_EQ(classAt(QStringLiteral("Do you want coffee?"), "you"), LexicalClass::pronoun);
    EXPECT_EQ(classAt(QStringLiteral("we can go"), "go"), LexicalClass::verb);
    EXPECT_EQ(classAt(QStringLiteral("the blue car"), "car"), LexicalClass::noun);
    EXPECT_EQ(classAt(QStringLiteral("six cars"), "six"), LexicalClass::number);
    // A word no dictionary would list still gets a class, and that class is noun.
    EXPECT_EQ(classAt(QStringLiteral("xq"), "xq"), LexicalClass::noun);
    // Position 2 is the comma, which has no class.
    EXPECT_EQ(WordTagger::shared().lexicalClass(u"a , b", 2), std::nullopt);
}

TEST(WordTagger, NameTypes)
{
    const WordTagger& tagger = WordTagger::shared();
    // The city appears capitalised and in lower case. indexOf() is case-sensitive, so the two
    // lookups reach different words, and only the capitalised one is a place. A capital alone is
    // not enough either: "Fly" opens the sentence and gets no type.
    const QString text = QStringLiteral("Fly to London, John, then Paris with Mary and the paris plant.");
    EXPECT_EQ(tagger.nameType(text, text.indexOf("London")), NameType::place);
    EXPECT_EQ(tagger.nameType(text, text.indexOf("John")), NameType::personal);
    EXPECT_EQ(tagger.nameType(text, text.indexOf("Paris")), NameType::place);
    EXPECT_EQ(tagger.nameType(text, text.indexOf("Mary")), NameType::personal);
    EXPECT_EQ(tagger.nameType(text, text.indexOf("paris")), std::nullopt);
    EXPECT_EQ(tagger.nameType(text, text.indexOf("Fly")), std::nullopt);
}
