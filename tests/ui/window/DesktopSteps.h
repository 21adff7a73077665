#pragma once

// What a person does on the test desktop, for the tests that drive Tolva there: hands (xdotool), a voice
// (clips played into the speaker the microphone hears; support/Speaking.h makes them) and eyes (screenshots, left in
// $TOLVA_SHOTS when set).
#include "base/Paths.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

#include <cmath>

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

/// Circles the middle of `frame` (global, y down) with the pen: the left Ctrl key held while the mouse is dragged.
inline bool circle(const QRect& frame)
{
    const QPoint middle = frame.center();
    const int rx = frame.width() / 4, ry = frame.height() / 3;
    const auto at = [&](int step) {
        const double angle = step * 2 * M_PI / 40;
        return QStringList{QStringLiteral("mousemove"), QString::number(int(middle.x() + rx * std::cos(angle))),
                           QString::number(int(middle.y() + ry * std::sin(angle)))};
    };
    if (!xdotool(QStringList{QStringLiteral("keydown"), leftCtrl, QStringLiteral("sleep"), QStringLiteral("0.3")} +
                 at(0) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int step = 1; step <= 40; ++step) {
        if (!xdotool(at(step) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.02")}))
            return false;
        QCoreApplication::processEvents();
    }
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                    QStringLiteral("keyup"), leftCtrl});
}

/// Whether the window is on the screen, given time.
inline bool exposed(QWidget* window)
{
    return waitUntil(
        [window] { return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed(); },
        std::chrono::seconds(20));
}

} // namespace tolva::test
