// Learning from corrections in the running program: a dictated name is pasted misheard, the person corrects it
// by keystrokes, the program learns the spelling from the field it followed, and the next dictation of the
// name is pasted as written.

#include "LearningApp.h"
#include "base/Files.h"

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::LearningApp;

namespace {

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
    const auto lesson = theLesson();
    ASSERT_TRUE(lesson);
    EXPECT_TRUE(lesson->first.isAutomatic());
    EXPECT_EQ(lesson->second.heard.toLower(), misheard.toLower());
    EXPECT_EQ(lesson->second.written, u"Zorvath"_s);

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

} // namespace
