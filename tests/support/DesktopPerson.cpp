#include "support/DesktopPerson.h"

#include "support/DesktopApp.h"
#include "support/Speaking.h"
#include "support/Waiting.h"

#include <QProcess>

namespace tolva::test::DesktopPerson {
namespace {
// xdotool's name for Right Ctrl, the key held to dictate.
const QString holdKey = QStringLiteral("105");
} // namespace

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool waitForFocus(const QString& title, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            QProcess focus;
            focus.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")});
            return focus.waitForFinished(10'000) && QString::fromUtf8(focus.readAll()).contains(title);
        },
        timeout);
}

bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice)
{
    const Path bare = clip + QStringLiteral(".bare.wav");
    return run(QStringLiteral("flite"),
               {QStringLiteral("-voice"), voice, QStringLiteral("-t"), sentence, QStringLiteral("-o"), bare}) &&
           run(QStringLiteral("sox"), {bare, clip, QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1")});
}

bool dictate(const DesktopApp& app, const Path& speech, int take)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), holdKey}) &&
           app.waitForLog(QStringLiteral("dictation: first sample"), take) && say(speech) &&
           run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), holdKey}) &&
           app.waitForLog(QStringLiteral("dictation: insert sent"), take, std::chrono::seconds(120));
}

} // namespace tolva::test::DesktopPerson
