#pragma once

#include <cstdint>

namespace tolva::OwnKeys {

/// Our own posted keys arrive at every listener like the person's, through the same device. Whoever posts a key
/// notes it here first, and a listener that sees a key event asks `take`: true when it is one we posted (within
/// the last two seconds), which is then forgotten.
void note(uint32_t keycode, bool press);
[[nodiscard]] bool take(uint32_t keycode, bool press);

} // namespace tolva::OwnKeys
