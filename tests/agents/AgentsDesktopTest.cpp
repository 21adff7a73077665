// A coding agent listening in its terminal, and a person who draws on an editor while saying "send it to" that
// agent: the running program routes the capture to the agent instead of pasting it, and the listener prints it.
#include "../ui/window/DesktopSteps.h"

#include "agents/Agents.h"
#include "base/Files.h"
#include "support/DesktopApp.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <csignal>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

/// The frame of the focused window, y down: x, y, width, height.
std::optional<QRect> focusedFrame()
{
    QString shell;
    if (!run(QStringLiteral("xdotool"),
             {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")},
             &shell))
        return std::nullopt;
    QHash<QString, int> values;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

/// Circles the middle of `frame` with the pen (the left Ctrl key held while the mouse is dragged).
bool circle(const QRect& frame)
{
    const QPoint middle = frame.center();
    const int rx = frame.width() / 5, ry = frame.height() / 5;
    const auto at = [&](int step) {
        const double angle = step * 2 * M_PI / 40;
        return QStringList{QStringLiteral("mousemove"), QString::number(int(middle.x() + rx * std::cos(angle))),
                           QString::number(int(middle.y() + ry * std::sin(angle)))};
    };
    if (!xdotool(QStringList{QStringLiteral("keydown"), leftCtrl, QStringLiteral("sleep"), QStringLiteral("0.3")} +
                 at(0) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int step = 1; step <= 40; ++step)
        if (!xdotool(at(step) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.02")}))
            return false;
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                    QStringLiteral("keyup"), leftCtrl});
}

} // namespace

TEST(AgentsDesktop, SayingSendItToAListeningAgentHandsItTheCaptureInsteadOfPastingIt)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    TempDir dir;
    const QString message = QStringLiteral("Remind me to water the plants on Friday.");
    const Path clip = dir.file(QStringLiteral("send.wav"));
    ASSERT_TRUE(speech(message + QStringLiteral(" Send it to Oscar."), clip));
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
    ASSERT_TRUE(waitUntil(
        [] {
            QString name;
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")},
                       &name) &&
                   name.contains(QStringLiteral("notes.txt"));
        },
        20s))
        << "Mousepad never took the focus";
    const auto frame = focusedFrame();
    ASSERT_TRUE(frame && !frame->isEmpty());

    // A tap starts the capture; the person talks and circles something in the editor, then taps again.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("dictation: first sample"))) << app.log().toStdString();
    QProcess talk;
    ASSERT_TRUE(startTalking(talk, clip));
    EXPECT_TRUE(circle(*frame));
    ASSERT_TRUE(talk.waitForFinished(30'000));
    shoot(QStringLiteral("agents-send-during"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));

    // The listener prints the capture it claimed, with the words said.
    const bool received = waitUntil(
        [&] {
            readListener();
            return wordsOf(printed).join(u' ').contains(wordsOf(message).join(u' '));
        },
        90s);
    EXPECT_TRUE(received) << printed.toStdString() << "\n" << said.toStdString() << "\n" << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral(" to Oscar"))) << app.log().toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Marks (1)"))) << printed.toStdString();
    shoot(QStringLiteral("agents-send-after"));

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
