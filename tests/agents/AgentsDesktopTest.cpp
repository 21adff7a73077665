// A coding agent listening in its terminal, and a person at an editor: a take that only says "copy the connect
// line" puts that line on the clipboard; one drawn on the editor while saying "send it to" the agent is routed to
// the agent instead of being pasted, and the listener prints it.
#include "agents/Agents.h"
#include "base/Files.h"
#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

TEST(AgentsDesktop, SayingSendItToAListeningAgentHandsItTheCaptureInsteadOfPastingIt)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    TempDir dir;
    const QString message = QStringLiteral("Remind me to water the plants on Friday.");
    const Path clip = dir.file(QStringLiteral("send.wav"));
    ASSERT_TRUE(writeSpokenClip(clip, message + QStringLiteral(" Send it to Oscar."), 140));
    const Path notes = dir.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(Files::writeAtomically(notes, QByteArrayLiteral("Tolva notes\n")));

    DesktopApp app;
    app.start();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("hold-key: Right Ctrl, hold to capture"))) << app.log().toStdString();

    // The agent connects from its own working folder, as it would in a terminal.
    const Path project = dir.file(QStringLiteral("project"));
    ASSERT_TRUE(Files::makeFolder(project));
    QProcess listener;
    listener.setWorkingDirectory(project);
    listener.start(QFileInfo(DesktopApp::program(QStringLiteral("tolva"))).absoluteFilePath(),
                   {QStringLiteral("listen"), QStringLiteral("--label"), QStringLiteral("Oscar")});
    ASSERT_TRUE(listener.waitForStarted());
    QString said, printed;
    const auto readListener = [&] {
        said += QString::fromUtf8(listener.readAllStandardError());
        printed += QString::fromUtf8(listener.readAllStandardOutput());
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            readListener();
            return said.contains(QStringLiteral("listening as \"Oscar\""));
        },
        20s))
        << said.toStdString();
    // Tolva counts it as connected.
    ASSERT_TRUE(waitUntil(
        [] {
            const auto live = Agents::live();
            return std::any_of(live.begin(), live.end(),
                               [](const Agents::Listener& agent) { return agent.label == u"Oscar"; });
        },
        20s));

    QProcess editor;
    editor.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), notes});
    ASSERT_TRUE(waitForFocus(QStringLiteral("notes.txt"))) << "Mousepad never took the focus";
    const auto frame = windowFrame(focusedWindow());
    ASSERT_TRUE(frame && !frame->isEmpty());

    // A take that is only a spoken command runs it: the connect line goes to the clipboard, nothing is pasted.
    const Path command = dir.file(QStringLiteral("command.wav"));
    ASSERT_TRUE(writeSpokenClip(command, QStringLiteral("Copy the connect line."), 140));
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), rightCtrl}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"))) << app.log().toStdString();
    QProcess order;
    ASSERT_TRUE(startTalking(order, command));
    ASSERT_TRUE(order.waitForFinished(30'000));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), rightCtrl}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("route: command copyConnectLine"), 1, 60s)) << app.log().toStdString();
    QString clipboard;
    EXPECT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xclip"),
                   {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, &clipboard) &&
               clipboard.endsWith(QStringLiteral("/tolva listen"));
    })) << clipboard.toStdString();

    // A tap starts the capture; the person talks and circles something in the editor, then taps again.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"), 2)) << app.log().toStdString();
    QProcess talk;
    ASSERT_TRUE(startTalking(talk, clip));
    EXPECT_TRUE(circle(*frame));
    ASSERT_TRUE(talk.waitForFinished(30'000));
    screenshot(QStringLiteral("agents-send-during"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));

    // The listener prints the capture it claimed, with the words said on a line of their own; the recogniser may
    // mishear one of them.
    const QStringList spoken = words(message + QStringLiteral(" Send it to Oscar."));
    const bool received = waitUntil(
        [&] {
            readListener();
            const QStringList lines = printed.split(u'\n');
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return soundsLike(words(line), spoken); });
        },
        90s);
    EXPECT_TRUE(received) << printed.toStdString() << "\n" << said.toStdString() << "\n" << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral(" to Oscar"))) << app.log().toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Marks (1)"))) << printed.toStdString();
    screenshot(QStringLiteral("agents-send-after"));

    // The take went to the agent, and nothing was pasted into the editor.
    EXPECT_TRUE(app.waitForLog(QStringLiteral(" end sent"))) << app.log().toStdString();
    EXPECT_FALSE(app.log().contains(QStringLiteral(" end pasted"))) << app.log().toStdString();

    // Disconnecting the agent, as the agents page does, ends its listener.
    const auto live = Agents::live();
    const auto oscar =
        std::find_if(live.begin(), live.end(), [](const Agents::Listener& agent) { return agent.label == u"Oscar"; });
    ASSERT_NE(oscar, live.end());
    Agents::disconnect(oscar->id);
    EXPECT_TRUE(listener.waitForFinished(20'000)) << said.toStdString();
    EXPECT_EQ(listener.exitCode(), 0);

    editor.terminate();
    if (!editor.waitForFinished(5000))
        editor.kill();
    EXPECT_EQ(app.stop(SIGTERM), 0);
}
