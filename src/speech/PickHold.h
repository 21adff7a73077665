#pragma once

#include "base/Paths.h"

namespace tolva::PickHold {

/// At launch nobody is left to make a pick a capture waits for: every "awaitingPick" true becomes false.
void liftAbandoned(const Path& library);

} // namespace tolva::PickHold
