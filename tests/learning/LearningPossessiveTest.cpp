// Learning from a correction to a possessive in the running program: the person writes the name's possessive
// where the name was misheard, and the program learns the name's spelling, not the possessive of that sentence.

#include "LearningApp.h"
#include "base/Files.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::LearningApp;

namespace {

TEST_F(LearningApp, ANameCorrectedToItsPossessiveIsLearnedWithoutIt)
{
    const Path name = dir.file(u"name.wav"_s);
    ASSERT_TRUE(test::writeVoiceClip(name, u"Zorvath."_s, u"kal16"_s));
    app.start();
    ASSERT_TRUE(app.waitForLog(u"speech: ready"_s, 1, 120s)) << app.log().toStdString();
    test::Editor editor(note);
    ASSERT_TRUE(editor.focused()) << "Mousepad never took the focus";
    // "the report to Zorvath's today": the person wrote the name's possessive where the engine heard the name.
    const QString misheard = dictateAndCorrect(editor, u"Zorvath's"_s);
    ASSERT_FALSE(misheard.isEmpty());

    ASSERT_TRUE(app.waitForLog(u"dictionary: learned "_s, 1, 150s)) << app.log().toStdString();
    const auto words = WordList::load();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].word, u"Zorvath"_s);
    const auto entries = WordRules::load().words;
    const auto entry = entries.find(words[0].id);
    ASSERT_NE(entry, entries.end());
    ASSERT_TRUE(entry->second.learned);
    ASSERT_EQ(entry->second.learned->size(), 1u);
    EXPECT_EQ(entry->second.learned->at(0).heard.toLower(), misheard.toLower());
    // The lesson is the spelling; the possessive belonged to that one sentence.
    EXPECT_EQ(entry->second.learned->at(0).written, u"Zorvath"_s);

    // The name said alone arrives as the name, without a possessive nobody said. The engine hears a lone word less
    // surely, so it is said again until the name arrives, up to three times, once the hearing test is done.
    ASSERT_TRUE(app.waitForLog(u"dictionary: heard \"Zorvath\""_s, 1, 240s)) << app.log().toStdString();
    const auto arrived = [](const test::Take& take) { return take.line.contains(u"Zorvath"_s); };
    const auto takes = test::dictateUntil(app, name, editor, 2, 3, arrived);
    ASSERT_TRUE(!takes.empty() && arrived(takes.back())) << test::describe(takes) << "\n" << app.log().toStdString();
    const QString line = takes.back().line;
    EXPECT_FALSE(line.contains(u"Zorvath's"_s) || line.contains(u"Zorvath’s"_s)) << test::describe(takes);
    EXPECT_TRUE(line.startsWith(u"Zorvath"_s)) << test::describe(takes);

    editor.close();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace
