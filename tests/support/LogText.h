#pragma once

#include <QString>

namespace tolva::test {

/// What this process's log holds, once everything written to it so far is in the file.
[[nodiscard]] QString logText();

} // namespace tolva::test
