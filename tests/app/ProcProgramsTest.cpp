#include "linux/programs/ProcPrograms.h"

#include <QFile>
#include <QProcess>
#include <QThread>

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

TEST(ProcPrograms, ALauncherThatBecomesTheProgramIsFoundOnTheNextLook)
{
    // A shell that waits for a line and then turns into `sleep`: first seen by its old name, it must be found
    // by its new one, although processes already seen are not read again.
    QProcess launcher;
    launcher.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("read line; exec sleep 30")});
    ASSERT_TRUE(launcher.waitForStarted());
    const auto isOurs = [&](const Programs::Running& r) { return r.pid == launcher.processId(); };
    ProcPrograms programs;
    const auto before = programs.named(QStringLiteral("sleep"));
    EXPECT_FALSE(std::any_of(before.begin(), before.end(), isOurs));
    launcher.write("go\n");
    ASSERT_TRUE(launcher.waitForBytesWritten(10000));
    QFile comm(QStringLiteral("/proc/%1/comm").arg(launcher.processId()));
    const auto became = [&] {
        comm.close();
        return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep";
    };
    for (int i = 0; i < 600 && !became(); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(became());
    const auto after = programs.named(QStringLiteral("sleep"));
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), isOurs));
    // Seen twice now, it keeps its name without being read again.
    const auto again = programs.named(QStringLiteral("sleep"));
    EXPECT_TRUE(std::any_of(again.begin(), again.end(), isOurs));
    launcher.kill();
    launcher.waitForFinished(5000);
}
