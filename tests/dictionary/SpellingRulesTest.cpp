/*
 * Checks how rules built from words and their heard or learned entries rewrite text: which words
 * give rules, which match wins, how a match maps back to the original text, and what the
 * fingerprint depends on. The plain tests pass hand-made words and entries to WordRules::rules and
 * feed the result to apply, replaced or matches. The last test goes through the stored list and
 * rules instead, to show that the rules in force follow a change to either.
 */
#include "DictionaryFixture.h"

#include "dictionary/SpellingRules.h"

using namespace tolva;
using WordRules::Change;
using WordRules::Entry;
using WordRules::Variant;

namespace {

// The id is the key under which rules() finds the word's entry, so it must equal the key used in
// the entries map.
WordList::Word word(const char* id, const char* text) { return {id, QString::fromUtf8(text), {}, std::nullopt}; }

// The entry counts only while its spelling equals the word's. Learned pairs are left unset here;
// tests that need them assign them afterwards.
Entry heardEntry(const char* spelling, bool recase, std::vector<Variant> variants = {})
{
    return Entry{QString::fromUtf8(spelling), "engine", "en_US", "t", recase, 16, 10, std::move(variants), {}};
}

QString applied(const std::vector<WordRules::Rule>& rules, const char* text)
{
    return WordRules::apply(QString::fromUtf8(text), rules);
}

} // namespace

TEST(SpellingRules, APhraseRestoresItsSpelling)
{
    // A phrase needs no entry: its two words alone give the one rule.
    const auto rules = WordRules::rules({word("A", "New York")}, {});
    ASSERT_EQ(rules.size(), 1u);
    for (const char* heard : {"new york", "NEW YORK", "new, york", "new\tyork"})
        EXPECT_EQ(applied(rules, heard), "New York") << heard;
    // Matches are whole words: "newyork" lacks the gap, and "new yorker" runs on past the phrase.
    EXPECT_EQ(applied(rules, "newyork and new yorker"), "newyork and new yorker");
    // A possessive 's may follow the phrase and is kept, while 'd blocks the match.
    EXPECT_EQ(applied(rules, "new york's"), "New York's");
    EXPECT_EQ(applied(rules, "new york'd"), "new york'd");
}

TEST(SpellingRules, WhichWordsGiveRules)
{
    // A single word gives no rule by itself, nor with an entry that neither recases nor has
    // variants.
    EXPECT_TRUE(WordRules::rules({word("A", "Tolva")}, {}).empty());
    EXPECT_TRUE(WordRules::rules({word("A", "Tolva")}, {{"A", heardEntry("Tolva", false)}}).empty());
    const Variant safe{"cube control", {"cube control", "cubecontrol"}, 3, "safe", "not a word: cubecontrol"};
    const Variant ambiguous{"cube", {}, 3, "ambiguous", "a real word or name"};
    const auto kube =
        WordRules::rules({word("K", "Kube Control")}, {{"K", heardEntry("Kube Control", false, {safe, ambiguous})}});
    // One rule restores the phrase and one comes from the safe variant; the ambiguous variant
    // gives none.
    EXPECT_EQ(kube.size(), 2u);
    // A stale entry counts for nothing: the word is a phrase, so it restores itself only.
    EXPECT_EQ(WordRules::rules({word("K", "Kube Control")}, {{"K", heardEntry("Kube Ctl", false, {safe})}}).size(), 1u);
}

TEST(SpellingRules, MatchesAreRecordedOnlyWhenTheyChangeSomething)
{
    const auto rules = WordRules::rules({word("K", "Kubernetes")}, {{"K", heardEntry("Kubernetes", true)}});
    const auto r = WordRules::replaced(u"kubernetes, KUBERNETES and Kubernetes", rules);
    EXPECT_EQ(r.text, "Kubernetes, Kubernetes and Kubernetes");
    // The third occurrence is already spelled right, so it adds no change.
    EXPECT_EQ(r.changes, (std::vector<Change>{{"kubernetes", "Kubernetes"}, {"KUBERNETES", "Kubernetes"}}));
    const auto none = WordRules::replaced(u"text", {});
    EXPECT_EQ(none.text, "text");
    EXPECT_TRUE(none.changes.empty());
    // An empty rule set has no fingerprint at all, which keeps it distinct from a set with rules.
    EXPECT_EQ(WordRules::fingerprint({}), std::nullopt);
}

TEST(SpellingRules, LongerPhrasesWinAndOverlapsAreDropped)
{
    Entry jason = heardEntry("Jason", true);
    const auto rules = WordRules::rules({word("J", "Jason"), word("S", "Jason Smith")},
                                        {{"J", jason}, {"S", heardEntry("Jason Smith", true)}});
    ASSERT_EQ(rules.size(), 2u);
    // "Jason" was passed first, yet the longer phrase leads. Its match then covers the "jason"
    // inside "jason smith", which leaves a single change.
    EXPECT_EQ(rules.front().phrase, "Jason Smith");
    const auto r = WordRules::replaced(u"jason smith said", rules);
    EXPECT_EQ(r.text, "Jason Smith said");
    EXPECT_EQ(r.changes.size(), 1u);
}

TEST(SpellingRules, SentenceStartCapitals)
{
    Entry e = heardEntry("openAI", false);
    e.learned = std::vector<WordRules::Learned>{{"open ai", "openAI", "t"}};
    const auto rules = WordRules::rules({word("O", "openAI")}, {{"O", e}});
    // The first letter is raised only when the match begins a sentence and the text had a capital
    // there. Mid-sentence, "Open ai" becomes "openAI"; a line break without a full stop starts no
    // sentence; a lower-case "open ai" stays lower-case even after a full stop.
    EXPECT_EQ(applied(rules, "Open ai is here"), "OpenAI is here");
    EXPECT_EQ(applied(rules, "He said Open ai"), "He said openAI");
    EXPECT_EQ(applied(rules, "Done. Open ai"), "Done. OpenAI");
    EXPECT_EQ(applied(rules, "Done\nOpen ai"), "Done\nopenAI");
    EXPECT_EQ(applied(rules, "open ai. open ai"), "openAI. openAI");
}

TEST(SpellingRules, FoldedMatchesMapBackToTheText)
{
    Entry e = heardEntry("Cafe", false);
    e.learned = std::vector<WordRules::Learned>{{"cafe", "CAFE", "t"}};
    const auto rules = WordRules::rules({word("C", "Cafe")}, {{"C", e}});
    const auto found = WordRules::matches(u"Café au lait", rules);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].start, 0);
    // Matching runs on folded text, but start and length count UTF-16 units of the original.
    EXPECT_EQ(found[0].length, 4);
    const auto emoji = WordRules::matches(u"😀 cafe", rules);
    ASSERT_EQ(emoji.size(), 1u);
    // The emoji takes two units and the space one, so the match starts at 3.
    EXPECT_EQ(emoji[0].start, 3);
    // In the middle word "cafe" follows an accented e, so it is not a whole word. In the last, the
    // combining accent belongs to the match and goes with it, leaving no stray mark after "CAFE".
    EXPECT_EQ(applied(rules, "Café e\u0301cafe\u0301 cafe\u0301"), "CAFE e\u0301cafe\u0301 CAFE");
}

TEST(SpellingRules, FingerprintFollowsTheRulesAndTheirOrder)
{
    const auto ab = WordRules::rules({word("A", "ab cd"), word("B", "ef gh")}, {});
    const auto ba = WordRules::rules({word("B", "ef gh"), word("A", "ab cd")}, {});
    ASSERT_TRUE(WordRules::fingerprint(ab));
    EXPECT_EQ(WordRules::fingerprint(ab)->size(), 8);
    // Building the same rules twice must give the same value, or unchanged rules would look
    // changed.
    EXPECT_EQ(WordRules::fingerprint(ab),
              WordRules::fingerprint(WordRules::rules({word("A", "ab cd"), word("B", "ef gh")}, {})));
    EXPECT_NE(WordRules::fingerprint(ab), WordRules::fingerprint(ba));
}

using RulesInForce = test::DictionaryFixture;

TEST_F(RulesInForce, RebuiltWhenAFileChanges)
{
    EXPECT_TRUE(WordRules::current().empty());
    EXPECT_EQ(WordRules::currentFingerprint(), std::nullopt);
    const auto ny = WordList::add(u"New York");
    ASSERT_TRUE(ny);
    EXPECT_EQ(WordRules::apply(u"to new york"), "to New York");
    const auto first = WordRules::currentFingerprint();
    ASSERT_TRUE(first);
    // Only the learned pair is new here; the next two checks need no explicit reload to see it.
    ASSERT_TRUE(WordRules::learn({"big city", "New York", "t"}, *ny));
    EXPECT_EQ(WordRules::apply(u"to the big city"), "to the New York");
    EXPECT_NE(WordRules::currentFingerprint(), first);
}
