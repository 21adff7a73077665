#pragma once

#include "base/Paths.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tolva::test {

class DesktopApp;

/// What a person does on the test desktop, through the desktop's own tools.
namespace DesktopPerson {

/// Runs a program to its end; true when it exited with 0.
[[nodiscard]] bool run(const QString& program, const QStringList& arguments);
/// Waits until the focused window's title holds `title`.
[[nodiscard]] bool waitForFocus(const QString& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
/// What the focused editor holds in `file`, once it saved it there (Ctrl+S).
[[nodiscard]] QString savedText(const Path& file);
/// Writes `sentence` said by the flite voice `voice` into the WAV file `clip`, followed by a second of silence
/// that carries the last word through the sound server before the key is let go.
[[nodiscard]] bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice);
/// Holds Right Ctrl, plays `speech` into the microphone once the take listens, and lets go. True when the paste
/// of the program's `take`-th dictation went out.
[[nodiscard]] bool dictate(const DesktopApp& app, const Path& speech, int take = 1);

/// One take dictated into an editor: the line it pasted, and the dictionary spellings its capture applied
/// ("heard>written").
struct Take {
    QString line;
    QStringList edits;
};
/// Dictates the program's `take`-th take into the focused editor that saves to `file`, one line per take (a later
/// take starts a new line at the end), and reads what it pasted; nothing when the take or its paste never came.
[[nodiscard]] std::optional<Take> dictateLine(const DesktopApp& app, const Path& speech, const Path& file, int take);
/// Says the sentence again, as a person whose words came out wrong does: dictates takes `first`, `first + 1`… into
/// the editor, at most `tries` of them, until one is `landed`. Gives the takes made, the last one landed when any
/// did; fewer when a take or its paste never came.
[[nodiscard]] std::vector<Take> dictateUntil(const DesktopApp& app, const Path& speech, const Path& file, int first,
                                             int tries, const std::function<bool(const Take&)>& landed);
/// The takes, a line each, with their edits, for a failure's message.
[[nodiscard]] std::string describe(const std::vector<Take>& takes);

} // namespace DesktopPerson
} // namespace tolva::test
