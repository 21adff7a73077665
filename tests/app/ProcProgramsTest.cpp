#include "linux/programs/ProcPrograms.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tolva;

TEST(ProcPrograms, FindsAProgramByNameAndAsksItToQuit)
{
    QProcess program;
    program.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(program.waitForStarted());
    ProcPrograms programs;
    const auto found = programs.named(QStringLiteral("sleep"));
    ASSERT_TRUE(std::any_of(found.begin(), found.end(), [&](const auto& r) { return r.pid == program.processId(); }));
    EXPECT_TRUE(programs.isRunning(program.processId()));
    EXPECT_TRUE(programs.askToQuit(program.processId()));
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "ended by the signal";
    EXPECT_FALSE(programs.isRunning(program.processId()));
    EXPECT_TRUE(programs.named(QStringLiteral("no-such-program-here")).empty());
    EXPECT_FALSE(programs.askToQuit(0));
}
