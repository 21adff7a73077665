/*
 * Checks the word list through its public calls and through the raw JSON they leave on disk:
 * adding, confirming, editing, removing, and reading files that are damaged or missing.
 * Announcements of a change arrive after the call returns, so a test waits for them or drains them
 * before counting.
 */
#include "DictionaryFixture.h"

#include "base/Files.h"
#include "base/Json.h"

using namespace tolva;

using WordListTest = test::DictionaryFixture;

TEST_F(WordListTest, AddsTidiedWordsOnce)
{
    // Blank text is refused before a file is created.
    EXPECT_FALSE(WordList::add(u"   \t "));
    EXPECT_FALSE(Files::exists(WordList::file()));
    const auto ny = WordList::add(u"  New   York ");
    ASSERT_TRUE(ny);
    EXPECT_EQ(ny->word, "New York");
    EXPECT_EQ(ny->id, ny->id.toUpper());
    // Times are kept in whole seconds, so a word compares equal after being written and read back.
    EXPECT_EQ(ny->added.time().msec(), 0);
    EXPECT_FALSE(ny->automatic);
    ASSERT_TRUE(test::waitUntil([&] { return announced == QStringList{ny->id}; }));

    EXPECT_EQ(WordList::add(u"new york"), ny);
    // Without draining, a wrong second announcement could still be on its way when the count is
    // checked.
    drain();
    EXPECT_EQ(announced.size(), 1);
    const QJsonObject stored = Json::parseObject(wordsFile()).value();
    EXPECT_EQ(stored["version"].toInt(), 1);
    const QJsonObject word = stored["words"].toArray().at(0).toObject();
    // The key is written only for an automatic word.
    EXPECT_FALSE(word.contains("auto"));
    EXPECT_TRUE(word["added"].toString().endsWith('Z'));
    EXPECT_FALSE(word["added"].toString().contains('.'));
}

TEST_F(WordListTest, AUserConfirmsAnAutomaticWord)
{
    const auto learned = WordList::add(u"Kubernetes", WordList::Origin::correction);
    ASSERT_TRUE(learned && learned->isAutomatic());
    ASSERT_TRUE(WordList::add(u"Tolva"));
    // A second correction changes nothing; only an add with the default origin confirms the word.
    EXPECT_EQ(WordList::add(u"KUBERNETES", WordList::Origin::correction), learned);
    const auto confirmed = WordList::add(u"KUBERNETES");
    ASSERT_TRUE(confirmed);
    // Confirming keeps the stored spelling, not the capitals just typed.
    EXPECT_EQ(confirmed->word, "Kubernetes");
    EXPECT_FALSE(confirmed->automatic);
    const auto words = WordList::load();
    ASSERT_EQ(words.size(), 2u);
    // The word keeps its id, and stands last although it was added before "Tolva".
    EXPECT_EQ(words.back().id, learned->id);
    EXPECT_FALSE(wordsFile().contains("\"auto\""));
}

TEST_F(WordListTest, EditsAndRemoves)
{
    const auto phone = WordList::add(u"iphone");
    const auto other = WordList::add(u"Tolva");
    ASSERT_TRUE(phone && other);
    // A change of capitals alone is not taken for a duplicate of the word itself, whereas "tolva"
    // below clashes with another word and is refused.
    EXPECT_EQ(WordList::edit(phone->id, u"iPhone")->word, "iPhone");
    EXPECT_FALSE(WordList::edit(phone->id, u"tolva"));
    const QByteArray before = wordsFile();
    EXPECT_EQ(WordList::edit(phone->id, u"iPhone")->word, "iPhone");
    // Editing to the same spelling succeeds and leaves the file's bytes as they were.
    EXPECT_EQ(wordsFile(), before);
    EXPECT_FALSE(WordList::remove(QStringLiteral("nope")));
    EXPECT_TRUE(WordList::remove(phone->id));
    ASSERT_EQ(WordList::load().size(), 1u);
}

TEST_F(WordListTest, FractionalSecondsReadAndAreWrittenWhole)
{
    dir.write("dictionary.json",
              R"({"version": 1, "words": [{"id": "A", "word": "Tolva", "added": "2026-03-01T09:30:00.250Z"}]})");
    ASSERT_EQ(WordList::load().size(), 1u);
    // Adding one word rewrites the whole list, which is what brings the older date to whole
    // seconds.
    ASSERT_TRUE(WordList::add(u"Parlo"));
    EXPECT_TRUE(wordsFile().contains("2026-03-01T09:30:00Z"));
}

TEST_F(WordListTest, AnUnreadableListIsMovedAsideBeforeItIsRewritten)
{
    dir.write("dictionary.json", R"({"version": 2, "words": []})");
    EXPECT_TRUE(WordList::load().empty());
    // load() gives an empty list here, so only loadIfReadable() tells an unreadable file from an
    // empty list.
    EXPECT_FALSE(WordList::loadIfReadable());
    ASSERT_TRUE(WordList::add(u"Tolva"));
    EXPECT_EQ(dir.read("dictionary.json.bad"), QByteArray(R"({"version": 2, "words": []})"));
    EXPECT_EQ(WordList::load().size(), 1u);
    // One word with a bad date makes the whole list unreadable, not just that word.
    dir.write("dictionary.json", R"({"version": 1, "words": [{"id": "A", "word": "x", "added": "yesterday"}]})");
    EXPECT_FALSE(WordList::loadIfReadable());
    (void)Files::remove(WordList::file());
    EXPECT_TRUE(WordList::loadIfReadable()); // a missing list is an empty one
}
