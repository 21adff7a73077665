#pragma once

// A person dictating into an editor with the running program (support/DesktopApp.h); support/LogText.h reads
// what its log says of the takes.
#include "base/Paths.h"

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tolva::test {

class DesktopApp;

/// Mousepad on a file of its own, emptied first, with the focus: the editor a person dictates into.
class Editor {
public:
    explicit Editor(const Path& file);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    /// Closes the editor, as its end does.
    void close();
    /// Whether the editor has come up and holds the focus.
    [[nodiscard]] bool focused() const;
    /// Gives the editor the focus again.
    [[nodiscard]] bool focus();
    /// Empties the editor and its file.
    [[nodiscard]] bool clear();
    /// Saves (Ctrl+S to the focused window) and gives what the file holds now.
    [[nodiscard]] QString text();
    /// Saves and gives the words the file holds now.
    [[nodiscard]] QStringList saved();
    /// Waits until the saved file sounds like `expected`; the words it last held.
    [[nodiscard]] bool holds(const QStringList& expected, QStringList* saved,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    Path m_file;
    QProcess m_process;
    QString m_window;
};

/// Holds Right Ctrl, plays `speech` into the microphone once the program's `take`-th take listens, and lets go.
/// True when the paste of that take went out.
[[nodiscard]] bool dictate(const DesktopApp& app, const Path& speech, int take = 1);

/// One take dictated into an editor: the line it pasted, and the dictionary spellings its capture applied
/// ("heard>written").
struct Take {
    QString line;
    QStringList edits;
};
/// Dictates the program's `take`-th take into the focused `editor`, one line per take (a later take starts a new
/// line at the end), and reads what it pasted; nothing when the take or its paste never came.
[[nodiscard]] std::optional<Take> dictateLine(const DesktopApp& app, const Path& speech, Editor& editor, int take);
/// Says the sentence again, as a person whose words came out wrong does: dictates takes `first`, `first + 1`… into
/// the editor, at most `tries` of them, until one is `landed`. Gives the takes made, the last one landed when any
/// did; fewer when a take or its paste never came.
[[nodiscard]] std::vector<Take> dictateUntil(const DesktopApp& app, const Path& speech, Editor& editor, int first,
                                             int tries, const std::function<bool(const Take&)>& landed);
/// The takes, a line each, with their edits, for a failure's message.
[[nodiscard]] std::string describe(const std::vector<Take>& takes);

} // namespace tolva::test
