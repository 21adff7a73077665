#pragma once

#include "base/Paths.h"
#include "records/HandedWords.h"

#include <cstdio>

namespace tolva::helper {

/// Prints what an agent needs of a capture folder: its transcript and each mark with its images. What Tolva
/// marked is printed from its mark; other folders from their files, after a line that says so.
/// Problems go to `errors`; the result is false when the folder is not a capture or one of its files is damaged,
/// after everything readable was printed, or when the report did not reach `out`.
[[nodiscard]] bool printCapture(const Path& folder, FILE* out, FILE* errors);

/// Prints what Tolva handed an agent of `folder`, and nothing the folder's files say besides the images' places.
/// False when the report did not reach `out`.
[[nodiscard]] bool printHanded(const Path& folder, const HandedWords& handed, FILE* out);

} // namespace tolva::helper
