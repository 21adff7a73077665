// Learning from a correction to a possessive in the running program: the person writes the name's possessive
// where the name was misheard, and the program learns the name's spelling, not the possessive of that sentence.

#include "LearningApp.h"
#include "base/Files.h"

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::LearningApp;

namespace {

TEST_F(LearningApp, ANameCorrectedToItsPossessiveIsLearnedWithoutIt)
{
    app.start();
    ASSERT_TRUE(app.waitForLog(u"speech: ready"_s, 1, 120s)) << app.log().toStdString();
    test::Editor editor(note);
    ASSERT_TRUE(editor.focused()) << "Mousepad never took the focus";
    // "the report to Zorvath's today": the person wrote the name's possessive where the engine heard the name.
    const QString misheard = dictateAndCorrect(editor, u"Zorvath's"_s);
    ASSERT_FALSE(misheard.isEmpty());

    ASSERT_TRUE(app.waitForLog(u"dictionary: learned "_s, 1, 150s)) << app.log().toStdString();
    // The lesson is the spelling; the possessive belonged to that one sentence.
    const auto lesson = theLesson();
    ASSERT_TRUE(lesson);
    EXPECT_EQ(lesson->second.heard.toLower(), misheard.toLower());
    EXPECT_EQ(lesson->second.written, u"Zorvath"_s);

    // Said again where no possessive belongs, the name arrives as the name, by the learned rule, and without a
    // possessive nobody said. (Said alone, with nothing around it, the engine hears the name as other words.)
    ASSERT_TRUE(app.waitForLog(u"dictionary: heard \"Zorvath\""_s, 1, 240s)) << app.log().toStdString();
    const auto arrived = [](const test::Take& take) {
        return take.line.contains(u"Zorvath"_s) &&
               std::any_of(take.edits.begin(), take.edits.end(),
                           [](const QString& edit) { return edit.endsWith(u">Zorvath"_s); });
    };
    const auto takes = test::dictateUntil(app, speech, editor, 2, 3, arrived);
    ASSERT_TRUE(!takes.empty() && arrived(takes.back())) << test::describe(takes) << "\n" << app.log().toStdString();
    EXPECT_TRUE(takes.back().line.contains(u"report to Zorvath today"_s)) << test::describe(takes);
    for (const test::Take& take : takes)
        EXPECT_FALSE(take.line.contains(u"Zorvath's"_s) || take.line.contains(u"Zorvath’s"_s)) << test::describe(takes);

    editor.close();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace
