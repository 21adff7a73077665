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
    const auto lesson = learnFrom(u"Zorvath"_s);
    ASSERT_TRUE(lesson);
    EXPECT_TRUE(app.log().contains(u"dictionary: added \"Zorvath\" from a correction"_s)) << app.log().toStdString();
    EXPECT_TRUE(lesson->first.isAutomatic());

    // Said again, the name lands as the person wrote it.
    const auto inTheSentence = [](const QString& line) { return line.contains(u"report to Zorvath today"_s); };
    const auto takes = sayAgainUntil(inTheSentence);
    EXPECT_TRUE(!takes.empty() && landed(takes.back(), inTheSentence)) << test::describe(takes) << "\n"
                                                                       << app.log().toStdString();

    editor->close();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace
