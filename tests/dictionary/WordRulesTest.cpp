/*
 * Checks the stored rules: update() edits the entries and writes them, learn() adds a heard pair
 * to a word's entry, and forget() takes one out and may remove the word from the word list too.
 * Pairs are compared by a folded key, so the last test pins what fold() does to letters, line ends
 * and emoji.
 */
#include "DictionaryFixture.h"

#include "base/Files.h"
#include "base/Json.h"

using namespace tolva;
using WordRules::Forgot;
using WordRules::Learned;

using WordRulesTest = test::DictionaryFixture;

TEST_F(WordRulesTest, UpdateCreatesTheFileBesideTheWordList)
{
    EXPECT_TRUE(WordRules::load().words.empty());
    EXPECT_EQ(WordRules::file(), dir.file("dictionary-rules.json"));
    // An entry made by unheard() already has recasing on and a learned list that is set but empty,
    // as the checks below show.
    ASSERT_TRUE(WordRules::update([](WordRules::Entries& e) { e["A"] = WordRules::unheard("New York", {}); }));
    ASSERT_TRUE(test::waitUntil([&] { return rulesAnnounced == 1; }));
    const auto loaded = WordRules::load();
    EXPECT_EQ(loaded.version, 2);
    ASSERT_EQ(loaded.words.size(), 1u);
    EXPECT_TRUE(loaded.words.at("A").recase);
    EXPECT_TRUE(loaded.words.at("A").learned.has_value());
}

TEST_F(WordRulesTest, AnUnreadableRulesFileIsKeptAsBad)
{
    const QByteArray old = R"({"version": 1, "words": {}})";
    dir.write("dictionary-rules.json", old);
    EXPECT_TRUE(WordRules::load().words.empty());
    // Even an update that changes nothing writes the file, so the old one is moved aside first.
    ASSERT_TRUE(WordRules::update([](WordRules::Entries&) {}));
    EXPECT_EQ(dir.read("dictionary-rules.json.bad"), old);
    // An entry without its required fields makes the whole file read as empty.
    const QByteArray missing = R"({"version": 2, "words": {"A": {"built": "", "clips": 0}}})";
    dir.write("dictionary-rules.json", missing);
    EXPECT_TRUE(WordRules::load().words.empty());
}

TEST_F(WordRulesTest, LearnKeepsOnePairPerHeardKey)
{
    const WordList::Word word{"W", "Łódź", {}, std::nullopt};
    EXPECT_EQ(WordRules::learn({"it's lodz", "Łódź", "t1"}, word), true);
    // Case, diacritics and the curly apostrophe are folded away, so this has the same key as "it's
    // lodz". The result is false because no new key was added.
    EXPECT_EQ(WordRules::learn({"IT’S ŁÓDŹ", "Łódź", "t2"}, word), false);
    drain();
    // Taken after draining, so that announcements from the two calls above are already counted.
    const int before = rulesAnnounced;
    EXPECT_EQ(WordRules::learn({"it’s lodz", "Łódź", "t3"}, word), false);
    ASSERT_TRUE(test::waitUntil([&] { return rulesAnnounced == before + 1; })); // rewritten all the same
    EXPECT_EQ(WordRules::load().words.at("W").learned->size(), 1u);

    // An entry made for an older spelling is replaced whole.
    const WordList::Word renamed{"W", "Lodz City", {}, std::nullopt};
    EXPECT_EQ(WordRules::learn({"lots city", "Lodz City", "t4"}, renamed), true);
    const auto entry = WordRules::load().words.at("W");
    // Comparing whole entries proves that the pair learned for "Łódź" is gone.
    EXPECT_EQ(entry, WordRules::unheard("Lodz City", {Learned{"lots city", "Lodz City", "t4"}}));
    EXPECT_TRUE(entry.recase);
}

TEST_F(WordRulesTest, ForgetRemovesPairsAndAnAutomaticWordLeftWithout)
{
    const auto automatic = WordList::add(u"Kubectl", WordList::Origin::correction);
    const auto own = WordList::add(u"Tolva");
    ASSERT_TRUE(automatic && own);
    ASSERT_TRUE(WordRules::learn({"cube cuddle", "Kubectl", "t"}, *automatic));
    ASSERT_TRUE(WordRules::learn({"tall va", "Tolva", "t"}, *own));
    const QByteArray before = dir.read("dictionary-rules.json");
    // With no matching pair the file is not rewritten.
    EXPECT_EQ(WordRules::forget("nothing like it", own->id), Forgot::nothing);
    EXPECT_EQ(dir.read("dictionary-rules.json"), before);
    // The heard text matches whatever its case. The user's own word stays in the list even though
    // its last pair is gone.
    EXPECT_EQ(WordRules::forget("Tall Va", own->id), Forgot::pair);
    EXPECT_EQ(WordRules::forget("cube cuddle", automatic->id), Forgot::pairAndWord);
    // The word has left the list, but its entry remains with no pairs; at() would throw if it had
    // been removed.
    EXPECT_TRUE(WordRules::load().words.at(automatic->id).learned->empty());
    ASSERT_EQ(WordList::load().size(), 1u);
    EXPECT_EQ(WordList::load().front().word, "Tolva");
}

TEST(WordRulesFold, SpellsOutAndDropsDiacritics)
{
    // Letters such as Ł, ß and Þ have no canonical decomposition, so stripping accents cannot
    // handle them and they must be spelled out. The line break and the emoji with its skin tone
    // must come through whole.
    const std::pair<const char*, const char*> cases[] = {
        {"Łódź", "Lodz"},
        {"Straße", "Strasse"},
        {"Þór", "Thor"},
        {"Crème Brûlée\r\n👍🏽", "Creme Brulee\r\n👍🏽"},
        {"Plain ASCII", "Plain ASCII"},
        {"e\u0301", "e"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(WordRules::fold(QString::fromUtf8(text)), QString::fromUtf8(folded)) << text;
}
