/*
 * Acts as a person at the desktop by running command-line tools: xdotool presses keys and names
 * the focused window, while flite and sox make voice clips. A dictation holds the key, waits for
 * the log to show that sound is coming in, speaks, lets go and waits for the insert. The text is
 * then saved from the editor and read back from its file. Takes are numbered from one, and the
 * number must match both the dictations in the log so far and the lines in the file.
 */
#include "support/DesktopPerson.h"

#include "base/Files.h"
#include "support/CaptureFiles.h"
#include "support/DesktopApp.h"
#include "support/Speaking.h"
#include "support/Waiting.h"

#include <QProcess>

namespace tolva::test::DesktopPerson {
namespace {
// xdotool's name for Right Ctrl, the key held to dictate.
const QString holdKey = QStringLiteral("105");
} // namespace

// True only when the program ends by itself within a minute with exit code 0; one that cannot be
// started gives false.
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

// The file is read right after the key press, so it may still hold the text from before the save;
// dictateLine polls for that reason. A file that cannot be read gives an empty string.
QString savedText(const Path& file)
{
    (void)run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    return QString::fromUtf8(Files::read(file).value_or(QByteArray()));
}

bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice)
{
    const Path bare = clip + QStringLiteral(".bare.wav");
    // The padding adds no silence at the start and one second at the end.
    return run(QStringLiteral("flite"),
               {QStringLiteral("-voice"), voice, QStringLiteral("-t"), sentence, QStringLiteral("-o"), bare}) &&
           run(QStringLiteral("sox"), {bare, clip, QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1")});
}

bool dictate(const DesktopApp& app, const Path& speech, int take)
{
    // Speech starts only once the log has its line number `take` about a first sample, since words
    // said before that would not be recorded.
    return run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), holdKey}) &&
           app.waitForLog(QStringLiteral("dictation: first sample"), take) && say(speech) &&
           run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), holdKey}) &&
           app.waitForLog(QStringLiteral("dictation: insert sent"), take, std::chrono::seconds(120));
}

std::optional<Take> dictateLine(const DesktopApp& app, const Path& speech, const Path& file, int take)
{
    // From the second take on, a new line is opened at the end of the current one, so that each
    // take has a line to itself.
    if (take > 1 &&
        !run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("Return")}))
        return std::nullopt;
    if (!dictate(app, speech, take))
        return std::nullopt;
    Take taken;
    // Take 2 reads index 1. Past the end of the list, value gives an empty string, so text that is
    // not saved yet leads to another save and another look.
    if (!waitUntil([&] { return !(taken.line = savedText(file).split(u'\n').value(take - 1)).isEmpty(); },
                   std::chrono::seconds(30)))
        return std::nullopt;
    // Without a capture folder the edits stay empty and the take still counts.
    if (const auto capture = CaptureFiles::newest())
        taken.edits = CaptureFiles::dictionaryEdits(*capture);
    return taken;
}

std::vector<Take> dictateUntil(const DesktopApp& app, const Path& speech, const Path& file, int first, int tries,
                               const std::function<bool(const Take&)>& landed)
{
    std::vector<Take> takes;
    // With first 2 and tries 3 this makes takes 2, 3 and 4 at most. A take that fails ends the
    // loop and is not added, so the result may be empty, and its last take need not be one that
    // landed.
    for (int take = first; take < first + tries; ++take) {
        auto taken = dictateLine(app, speech, file, take);
        if (!taken)
            break;
        takes.push_back(std::move(*taken));
        if (landed(takes.back()))
            break;
    }
    return takes;
}

// One line for each take, such as "the cat [teh>the]", with empty brackets when there were no
// edits.
std::string describe(const std::vector<Take>& takes)
{
    QStringList lines;
    for (const Take& take : takes)
        lines.append(take.line + QStringLiteral(" [") + take.edits.join(QStringLiteral(", ")) + u']');
    return lines.join(u'\n').toStdString();
}

} // namespace tolva::test::DesktopPerson
