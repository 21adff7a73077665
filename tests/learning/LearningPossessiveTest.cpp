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
    // "the report to Zorvath's today": the person wrote the name's possessive where the engine heard the name.
    // The lesson is the spelling; the possessive belonged to that one sentence.
    ASSERT_TRUE(learnFrom(u"Zorvath's"_s));

    // Said again where no possessive belongs, the name arrives as the name, by the learned rule, and without a
    // possessive nobody said. (Said alone, with nothing around it, the engine hears the name as other words.)
    const auto named = [](const QString& line) { return line.contains(u"Zorvath"_s); };
    const auto takes = sayAgainUntil(named);
    ASSERT_TRUE(!takes.empty() && landed(takes.back(), named)) << test::describe(takes) << "\n"
                                                               << app.log().toStdString();
    EXPECT_TRUE(takes.back().line.contains(u"report to Zorvath today"_s)) << test::describe(takes);
    for (const test::Take& take : takes)
        EXPECT_FALSE(take.line.contains(u"Zorvath's"_s) || take.line.contains(u"Zorvath’s"_s)) << test::describe(takes);

    editor->close();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace
