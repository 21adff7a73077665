#pragma once

#include "base/Paths.h"

#include <QStringList>

#include <chrono>

namespace tolva::test {

class DesktopApp;

/// What a person does on the test desktop, through the desktop's own tools.
namespace DesktopPerson {

/// Runs a program to its end; true when it exited with 0.
[[nodiscard]] bool run(const QString& program, const QStringList& arguments);
/// Waits until the focused window's title holds `title`.
[[nodiscard]] bool waitForFocus(const QString& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
/// Writes `sentence` said by the flite voice `voice` into the WAV file `clip`, followed by a second of silence
/// that carries the last word through the sound server before the key is let go.
[[nodiscard]] bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice);
/// Holds Right Ctrl, plays `speech` into the microphone once the take listens, and lets go. True when the paste
/// of the program's `take`-th dictation went out.
[[nodiscard]] bool dictate(const DesktopApp& app, const Path& speech, int take = 1);

} // namespace DesktopPerson
} // namespace tolva::test
