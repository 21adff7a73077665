#include "FakeClips.h"

#include "base/Files.h"
#include "base/Log.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "hearing/DictionaryProbe.h"
#include "support/LogText.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "dictionary/QtPrinting.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;

using test::logText;

// The prober is one per process, so its whole life is one test.
TEST(DictionaryProbe, KeepsTheRulesInStepWithTheList)
{
    test::TempDir dir;
    Log::setPath(dir.file("Tolva.log"));
    WordList::setFile(dir.file("dictionary.json"));
    auto voice = std::make_shared<test::FakeVoice>();
    auto engine = std::make_shared<test::FakeTranscriber>(*voice);
    // The engine writes the word as two words half of the time.
    engine->heard = [](const QString& said) {
        QString text = said;
        return text.replace(QStringLiteral("Tolva"), QStringLiteral("Tol va"));
    };
    std::atomic<bool> busy{true};
    QString locale = QStringLiteral("en_US");
    DictionaryProbe::Hooks hooks;
    hooks.busy = [&] { return busy.load(); };
    // No engine while its model is being fetched, as the program's hook answers.
    std::atomic<bool> modelReady{true};
    hooks.transcriber = [&] {
        return modelReady ? std::static_pointer_cast<ClipTranscriber>(engine) : std::shared_ptr<ClipTranscriber>();
    };
    hooks.locale = [&](const QStringList&) { return locale; };
    hooks.library = [&] { return dir.file("library"); };
    hooks.voice = voice;
    hooks.pollInterval = 10ms;
    hooks.firstSweepAfter = 0ms;
    DictionaryProbe::start(hooks);

    // While a take runs nothing is spoken.
    const auto tolva = WordList::add(u"Tolva");
    ASSERT_TRUE(tolva);
    ASSERT_TRUE(test::waitUntil(
        [] { return logText().contains("dictionary: hearing \"Tolva\" (16 clips, fake.engine, en_US)"); }));
    EXPECT_EQ(engine->calls.load(), 0);
    busy = false;
    ASSERT_TRUE(test::waitUntil([&] { return WordRules::load().words.count(tolva->id) == 1; }));
    const WordRules::Entry entry = WordRules::load().words.at(tolva->id);
    EXPECT_EQ(entry.engine, "fake.engine");
    EXPECT_EQ(entry.clips, 16);
    ASSERT_EQ(entry.variants.size(), 1u);
    EXPECT_EQ(entry.variants[0].heard, "tol va");
    EXPECT_EQ(entry.variants[0].kind, "safe");
    ASSERT_TRUE(test::waitUntil([] { return logText().contains("dictionary: heard \"Tolva\" in "); }));
    EXPECT_TRUE(logText().contains("0 of 16 clips right; safe: tol va (16); ambiguous: none"));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));

    // A learned pair survives hearing the same spelling again; a current word is not heard again.
    ASSERT_TRUE(WordRules::learn({"told va", "Tolva", "t"}, *tolva));
    const int heardSoFar = engine->calls.load();
    const auto other = WordList::add(u"Parlo");
    ASSERT_TRUE(other);
    ASSERT_TRUE(test::waitUntil([&] { return WordRules::load().words.count(other->id) == 1; }));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    EXPECT_EQ(engine->calls.load(), heardSoFar + 16);
    EXPECT_EQ(WordRules::load().words.at(tolva->id).learned->size(), 1u);

    // An unreadable list drops nothing.
    const QByteArray list = Files::read(WordList::file()).value();
    ASSERT_TRUE(Files::writeAtomically(WordList::file(), "{broken"));
    DictionaryProbe::kick();
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    EXPECT_EQ(WordRules::load().words.size(), 2u);
    ASSERT_TRUE(Files::writeAtomically(WordList::file(), list));

    // Outside English stale rules still go, but nothing is heard.
    locale = QStringLiteral("de_DE");
    ASSERT_TRUE(WordList::remove(other->id));
    ASSERT_TRUE(test::waitUntil([&] { return WordRules::load().words.count(other->id) == 0; }));
    ASSERT_TRUE(test::waitUntil(
        [] { return logText().contains("dictionary: dropped the rules of 1 word no longer in the list"); }));
    const auto third = WordList::add(u"Keldra");
    ASSERT_TRUE(third);
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    EXPECT_EQ(WordRules::load().words.count(third->id), 0u);

    // Another engine makes every word due again.
    locale = QStringLiteral("en_US");
    engine->heard = {};
    engine->name = QStringLiteral("other.engine");
    DictionaryProbe::kick();
    ASSERT_TRUE(test::waitUntil([&] {
        const auto words = WordRules::load().words;
        return words.count(third->id) == 1 && words.at(tolva->id).heardRight == 16;
    }));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));

    // Rules from fewer than half the clips are heard once more in this run, and then left alone.
    voice->failNext = 9;
    const auto few = WordList::add(u"Fewclips");
    ASSERT_TRUE(few);
    ASSERT_TRUE(test::waitUntil([&] { return WordRules::load().words.count(few->id) == 1; }));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    EXPECT_EQ(WordRules::load().words.at(few->id).clips, 7);
    voice->failNext = 9;
    DictionaryProbe::kick();
    ASSERT_TRUE(test::waitUntil([] {
        return logText().contains("dictionary: hearing \"Fewclips\" again: its rules came from 7 of 16 clips");
    }));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    const int afterRetry = engine->calls.load();
    DictionaryProbe::kick();
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    EXPECT_EQ(engine->calls.load(), afterRetry);

    // A word edited while it is heard is heard again under its new spelling.
    std::atomic<bool> edited{false};
    engine->heard = [&](const QString& said) {
        if (said.contains(QStringLiteral("Keldra")) && !edited.exchange(true))
            (void)WordList::edit(third->id, u"Keldrah");
        return said;
    };
    engine->name = QStringLiteral("third.engine");
    DictionaryProbe::kick();
    ASSERT_TRUE(test::waitUntil([] { return logText().contains("dictionary: stopped hearing \""); }));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto words = WordRules::load().words;
        return words.count(third->id) == 1 && words.at(third->id).spelling == "Keldrah";
    }));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));

    // A word added while the model is still being fetched is heard once the model is ready, without a change
    // to the list.
    modelReady = false;
    const auto early = WordList::add(u"Earlyword");
    ASSERT_TRUE(early);
    ASSERT_TRUE(test::waitUntil(
        [] { return logText().contains("dictionary: no speech model yet; the words are heard once it is ready"); }));
    ASSERT_TRUE(test::waitUntil([] { return !DictionaryProbe::isSweeping(); }));
    EXPECT_EQ(WordRules::load().words.count(early->id), 0u);
    modelReady = true;
    ASSERT_TRUE(test::waitUntil([&] { return WordRules::load().words.count(early->id) == 1; }));
    WordList::setFile(WordList::defaultFile());
}
