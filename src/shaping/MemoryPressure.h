#pragma once

#include "base/Paths.h"

#include <optional>

namespace tolva::MemoryPressure {

enum class Level { calm, warning, critical };

/// The level that the kernel's pressure-stall figures give: critical when all tasks stalled on memory for 5 % of
/// the last ten seconds, a warning when some did for 10 %; calm otherwise and when the file cannot be read.
[[nodiscard]] Level read(const Path& file = QStringLiteral("/proc/pressure/memory"));
/// The level of the text of a pressure file.
[[nodiscard]] Level parse(const QByteArray& text);

} // namespace tolva::MemoryPressure
