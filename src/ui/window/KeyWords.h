#pragma once

#include "settings/HoldKey.h"
#include "ui/kit/KeyCap.h"

#include <optional>
#include <vector>

namespace tolva::KeyWords {

/// The start key as its cap reads on this desktop; none for the shortcut and off.
[[nodiscard]] std::optional<KeyCap::Key> holdCap(HoldKey key);
[[nodiscard]] KeyCap::Key drawCap(DrawKey key);
/// Undo and clear work only with the pen key held, so their caps begin with it: "Ctrl", "Z".
[[nodiscard]] std::vector<KeyCap::Key> undoKeys(const PenKeys& pen);
[[nodiscard]] std::vector<KeyCap::Key> clearKeys(const PenKeys& pen);
/// The face of a pen key's stored code alone; none when the code is not a key code.
[[nodiscard]] std::optional<KeyCap::Key> penKey(int64_t code);
/// The keys that start a capture now: the start key held, or the dictation shortcut.
[[nodiscard]] std::vector<KeyCap::Key> startKeys();
/// "Hold Right Ctrl and talk, or click the lumo." with the keys of the settings.
[[nodiscard]] QString startLine();
/// The caps of several keys written out as text ("Ctrl + Shift + D").
[[nodiscard]] QString written(const std::vector<KeyCap::Key>& keys);

} // namespace tolva::KeyWords
