#pragma once

#include "platform/ScreenSpace.h"

namespace tolva {

/// The desktop's coordinates as the toolkit's screens give them now; no primary screen gives an empty one.
[[nodiscard]] ScreenSpace desktopSpace();

} // namespace tolva
