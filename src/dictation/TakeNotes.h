#pragma once

#include "base/Paths.h"
#include "base/Result.h"

/// The short texts the controller's files share: names in the log and the notices of a failed capture.
namespace tolva::TakeNotes {

/// A capture as the log names it: its folder's name.
[[nodiscard]] inline QString nameOf(const Path& dir) { return Paths::lastComponent(dir); }

[[nodiscard]] inline QString micNeeded() { return QStringLiteral("Microphone access needed for dictation"); }

[[nodiscard]] inline QString couldNotSave() { return QStringLiteral("Could not save the capture."); }

[[nodiscard]] inline QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace tolva::TakeNotes
