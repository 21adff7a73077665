#pragma once

#include "base/Paths.h"

#include <cstdio>

namespace tolva::helper {

/// Prints what an agent needs of a capture folder: its transcript and each mark with its images.
/// Problems go to `errors`; the result is false when the folder is not a capture or one of its files is damaged,
/// after everything readable was printed.
[[nodiscard]] bool printCapture(const Path& folder, FILE* out, FILE* errors);

} // namespace tolva::helper
