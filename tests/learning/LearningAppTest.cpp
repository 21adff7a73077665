// Learning from corrections in the running program: a dictated name is pasted misheard, the person corrects it
// by keystrokes, the program learns the spelling from the field it followed, and the next dictation of the
// name is pasted as written.

#include "base/Files.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "support/DesktopApp.h"
#include "support/Dictating.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QRegularExpression>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class LearningApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::onTestDesktop()) << "run this test through scripts/desktop";
        ASSERT_TRUE(test::writeVoiceClip(speech, u"Please send the report to Zorvath today."_s, u"kal16"_s));
    }

    /// Dictates the sentence into the editor, waits until the paste watch has found it in the field, and retypes
    /// the misheard name as `written`, the way a person corrects it. Gives the misheard name.
    QString dictateAndCorrect(test::Editor& editor, const QString& written)
    {
        const auto first = test::dictateLine(app, speech, editor, 1);
        if (!first) {
            ADD_FAILURE() << app.log().toStdString();
            return {};
        }
        // Without the name in the dictionary the engine writes it as it hears it, which is not how it is spelled.
        const QRegularExpression said(u"report to (\\w+) today\\.$"_s);
        const QString misheard = said.match(first->line).captured(1);
        if (misheard.isEmpty() || misheard == u"Zorvath"_s) {
            ADD_FAILURE() << first->line.toStdString();
            return {};
        }
        // The watch reads the field after the paste: once the later readback saw the paste there, the watch has
        // found it too, and the person may edit it.
        const bool found = test::waitUntil(
            [&] {
                for (const QString& line : app.log().split(u'\n'))
                    if (line.contains(u"readback: +3s paste=1 "_s))
                        return line.contains(u" found=exact"_s);
                return false;
            },
            30s);
        if (!found || app.log().contains(u"learning: paste=1 ended"_s)) {
            ADD_FAILURE() << app.log().toStdString();
            return {};
        }
        // The caret stands after "today."; it goes back before " today.", and the name is erased and retyped.
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(test::xdotool({u"key"_s, u"--delay"_s, u"40"_s, u"Left"_s}));
        for (qsizetype i = 0; i < misheard.size(); ++i)
            EXPECT_TRUE(test::xdotool({u"key"_s, u"--delay"_s, u"40"_s, u"BackSpace"_s}));
        EXPECT_TRUE(test::xdotool({u"type"_s, u"--delay"_s, u"80"_s, written}));
        QString text;
        if (!test::waitUntil([&] { return (text = editor.text()).contains(u"report to "_s + written + u" today"_s); },
                             30s)) {
            ADD_FAILURE() << text.toStdString();
            return {};
        }
        return misheard;
    }

    test::TempDir dir;
    const Path speech = dir.file(u"speech.wav"_s);
    const Path note = dir.file(u"note.txt"_s);
    test::DesktopApp app;
};

TEST_F(LearningApp, ANameCorrectedAfterItsPasteIsLearnedAndPastedAsWrittenNextTime)
{
    app.start();
    ASSERT_TRUE(app.waitForLog(u"speech: ready"_s, 1, 120s)) << app.log().toStdString();
    test::Editor editor(note);
    ASSERT_TRUE(editor.focused()) << "Mousepad never took the focus";
    const QString misheard = dictateAndCorrect(editor, u"Zorvath"_s);
    ASSERT_FALSE(misheard.isEmpty());

    // The follow ends a minute after the paste and the correction is judged.
    ASSERT_TRUE(app.waitForLog(u"dictionary: learned "_s, 1, 150s)) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(u"dictionary: added \"Zorvath\" from a correction"_s)) << app.log().toStdString();
    const auto words = WordList::load();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].word, u"Zorvath"_s);
    EXPECT_TRUE(words[0].isAutomatic());
    const auto entries = WordRules::load().words;
    const auto entry = entries.find(words[0].id);
    ASSERT_NE(entry, entries.end());
    ASSERT_TRUE(entry->second.learned);
    ASSERT_EQ(entry->second.learned->size(), 1u);
    EXPECT_EQ(entry->second.learned->at(0).heard.toLower(), misheard.toLower());
    EXPECT_EQ(entry->second.learned->at(0).written, u"Zorvath"_s);

    // Said again, the name lands as the person wrote it, by the dictionary's rules. The engine does not hear the
    // name the same way every time, and only the ways the dictionary knows are rewritten: the learned one, and
    // those the hearing test finds once the new word is in the list (it gives way to the takes, so it is let
    // finish first). A take heard another way still is said again, up to three times.
    ASSERT_TRUE(app.waitForLog(u"dictionary: heard \"Zorvath\""_s, 1, 240s)) << app.log().toStdString();
    const auto asWritten = [](const test::Take& take) {
        return take.line.contains(u"report to Zorvath today"_s) &&
               std::any_of(take.edits.begin(), take.edits.end(),
                           [](const QString& edit) { return edit.endsWith(u">Zorvath"_s); });
    };
    const auto takes = test::dictateUntil(app, speech, editor, 2, 3, asWritten);
    EXPECT_TRUE(!takes.empty() && asWritten(takes.back())) << test::describe(takes) << "\n" << app.log().toStdString();

    editor.close();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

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
