/*
 * Plays a person's part in a dictation test: an Editor shows an empty file in mousepad and reads
 * back what was typed by saving it and reading the file, while the free functions work the key,
 * the voice and the waits on the program's log. Control runs from dictateUntil through dictateLine
 * to dictate, and a failed step ends the take. A take's number, counted from 1, serves both as the
 * count of log lines to wait for and as the line of the editor to read, so the numbers given must
 * follow on in one editor.
 */
#include "support/Dictating.h"

#include "base/Files.h"
#include "support/CaptureFiles.h"
#include "support/DesktopApp.h"
#include "support/Person.h"
#include "support/Speaking.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace tolva::test {

// ---- Editor ----------------------------------------------------------------------------------------------------

Editor::Editor(const Path& file) : m_file(file)
{
    EXPECT_TRUE(Files::writeAtomically(m_file, QByteArray()));
    m_process.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), m_file});
    const QString title = Paths::lastComponent(m_file);
    (void)waitUntil(
        [&] {
            // The window number is taken only once the title names the file, so another window
            // that holds the focus meanwhile is not mistaken for the editor. If none comes up in
            // time m_window stays empty, and focused() and focus() answer false.
            if (!focusedWindowName().contains(title))
                return false;
            m_window = focusedWindow();
            return true;
        },
        std::chrono::seconds(30));
}

Editor::~Editor() { close(); }

void Editor::close()
{
    // The destructor calls this again after an explicit close, and then there is nothing left to
    // end.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool Editor::focused() const { return !m_window.isEmpty() && focusedWindow() == m_window; }

bool Editor::focus()
{
    if (m_window.isEmpty())
        return false;
    return waitUntil([&] {
        (void)xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
        return focused();
    });
}

bool Editor::clear()
{
    if (!focus())
        return false;
    (void)xdotool(
        {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("key"), QStringLiteral("BackSpace")});
    // Each round of the wait presses Ctrl+S again, so the file catches up even when the first save
    // came before the deletion took effect.
    return waitUntil([&] { return saved().isEmpty(); });
}

QString Editor::text()
{
    (void)xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    return QString::fromUtf8(Files::read(m_file).value_or(QByteArray()));
}

QStringList Editor::saved() { return words(text()); }

bool Editor::holds(const QStringList& expected, QStringList* last, std::chrono::milliseconds timeout)
{
    QStringList now;
    const bool found = waitUntil(
        [&] {
            now = saved();
            return soundsLike(now, expected);
        },
        timeout);
    // Filled after a timeout too, so that a failing test can show what was there instead.
    if (last)
        *last = now;
    return found;
}

// ---- Dictating -------------------------------------------------------------------------------------------------

bool dictate(const DesktopApp& app, const Path& speech, int take)
{
    // The order matters: the clip starts only after this take's first sample is logged, or its
    // first words would be lost, and the key goes up only after the clip has played.
    return xdotool({QStringLiteral("keydown"), rightCtrl}) &&
           app.waitForLog(QStringLiteral("dictation: first sample"), take) && say(speech) &&
           xdotool({QStringLiteral("keyup"), rightCtrl}) &&
           app.waitForLog(QStringLiteral("dictation: insert sent"), take, std::chrono::seconds(120));
}

std::optional<Take> dictateLine(const DesktopApp& app, const Path& speech, Editor& editor, int take)
{
    if (take > 1 && !xdotool({QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("Return")}))
        return std::nullopt;
    if (!dictate(app, speech, take))
        return std::nullopt;
    Take taken;
    // Take 3 is read from index 2. While the line does not exist yet, value() gives an empty
    // string, so the wait goes on; each round saves the editor afresh.
    if (!waitUntil([&] { return !(taken.line = editor.text().split(u'\n').value(take - 1)).isEmpty(); },
                   std::chrono::seconds(30)))
        return std::nullopt;
    // Without a capture the edits stay empty, and the take still counts.
    if (const auto capture = CaptureFiles::newest())
        taken.edits = CaptureFiles::dictionaryEdits(*capture);
    return taken;
}

std::vector<Take> dictateUntil(const DesktopApp& app, const Path& speech, Editor& editor, int first, int tries,
                               const std::function<bool(const Take&)>& landed)
{
    std::vector<Take> takes;
    for (int take = first; take < first + tries; ++take) {
        auto taken = dictateLine(app, speech, editor, take);
        if (!taken)
            break;
        takes.push_back(std::move(*taken));
        // The take is stored before it is judged, so the landed one is the last in the list. With
        // `first` 2 and `tries` 3, takes 2, 3 and 4 are the most that are made.
        if (landed(takes.back()))
            break;
    }
    return takes;
}

std::string describe(const std::vector<Take>& takes)
{
    QStringList lines;
    for (const Take& take : takes)
        lines.append(take.line + QStringLiteral(" [") + take.edits.join(QStringLiteral(", ")) + u']');
    return lines.join(u'\n').toStdString();
}

} // namespace tolva::test
