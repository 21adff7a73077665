#pragma once

// What a person does on the test desktop, for the tests that drive Tolva there: hands (xdotool), a voice
// (espeak-ng into the speaker the microphone hears) and eyes (screenshots, left in $TOLVA_SHOTS when set).
#include "base/Paths.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

namespace tolva::test {

/// Runs a program to its end; true when it exited with 0. `output` gets its standard output, trimmed.
inline bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30'000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool xdotool(const QStringList& arguments) { return run(QStringLiteral("xdotool"), arguments); }

/// The key codes of the two Ctrl keys: the right one holds a capture, the left one is the pen.
inline const QString rightCtrl = QStringLiteral("105");
inline const QString leftCtrl = QStringLiteral("37");

/// A clip of `sentence` in a clear voice, written to `file`.
inline bool speech(const QString& sentence, const Path& file)
{
    return run(QStringLiteral("espeak-ng"),
               {QStringLiteral("-s"), QStringLiteral("140"), QStringLiteral("-w"), file, sentence});
}

/// Starts playing a clip into the speaker, where the microphone hears it.
inline bool startTalking(QProcess& talk, const Path& clip)
{
    talk.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("speaker"), clip});
    return talk.waitForStarted();
}

/// The words of a text in lower case without its punctuation: what the speech engine is judged by.
inline QStringList wordsOf(const QString& text)
{
    return text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}']+")), Qt::SkipEmptyParts);
}

/// A screenshot of the whole desktop named `name`, when $TOLVA_SHOTS names a folder.
inline void shoot(const QString& name)
{
    const QString folder = qEnvironmentVariable("TOLVA_SHOTS");
    if (folder.isEmpty())
        return;
    QApplication::processEvents();
    // Let the last repaint reach the screen.
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    (void)run(QStringLiteral("import"),
              {QStringLiteral("-window"), QStringLiteral("root"), Paths::join(folder, name + QStringLiteral(".png"))});
}

/// Moves the pointer to `at` (global) and clicks there, through the X server.
inline bool clickAt(QPoint at)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

/// Clicks the middle of a visible widget.
inline bool click(QWidget* widget)
{
    if (!widget || !waitUntil([&] { return widget->isVisible(); }))
        return false;
    return clickAt(widget->mapToGlobal(widget->rect().center()));
}

/// The visible button of `window` with that title, or that accessible name.
template <class Button> Button* visibleButton(QWidget* window, const QString& title)
{
    for (auto* candidate : window->findChildren<Button*>())
        if (candidate->isVisible() && (candidate->text() == title || candidate->accessibleName() == title))
            return candidate;
    return nullptr;
}

/// Whether the window is on the screen, given time.
inline bool exposed(QWidget* window)
{
    return waitUntil(
        [window] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
        std::chrono::seconds(20));
}

} // namespace tolva::test
