#pragma once

#include "platform/ScreenSpace.h"

using Display = struct _XDisplay;

namespace tolva {

/// The desktop's coordinates as the X server has them now: the primary monitor (the first when none is primary,
/// the whole root without monitors) in root coordinates.
[[nodiscard]] ScreenSpace primaryScreen(Display* display);

} // namespace tolva
