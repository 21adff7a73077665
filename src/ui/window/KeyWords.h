#pragma once

#include "settings/HoldKey.h"
#include "ui/kit/KeyCap.h"

#include <optional>
#include <vector>

namespace tolva::KeyWords {

/// The start key as its cap reads on this desktop; none for the shortcut and off.
[[nodiscard]] std::optional<KeyCap::Key> holdCap(HoldKey key);
[[nodiscard]] KeyCap::Key drawCap(DrawKey key);
/// The keys that start a capture now: the start key held, or the dictation shortcut.
[[nodiscard]] std::vector<KeyCap::Key> startKeys();
/// "Hold Right Ctrl and talk, or click the lumo." with the keys of the settings.
[[nodiscard]] QString startLine();
/// The caps of several keys written out as text ("Ctrl + Shift + D").
[[nodiscard]] QString written(const std::vector<KeyCap::Key>& keys);

} // namespace tolva::KeyWords
