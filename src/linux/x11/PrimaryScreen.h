#pragma once

#include "platform/ScreenSpace.h"

using Display = struct _XDisplay;

namespace tolva {

/// The desktop's coordinates as the X server has them now: its monitors in root coordinates, the primary one first
/// (the whole root without monitors), at the device pixel ratio the toolkit's side told.
[[nodiscard]] ScreenSpace primaryScreen(Display* display);

} // namespace tolva
