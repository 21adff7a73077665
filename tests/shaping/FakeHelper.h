#pragma once

#include "support/TempDir.h"

namespace tolva::test {

/// Writes a scripted stand-in for the model's helper into `dir` and gives its path. It follows the helper's
/// protocol, answering each request with the upper-cased text, unless the environment variable
/// TOLVA_FAKE_HELPER names a fault: "silent" (never ready), "garbage" (lines that are not the protocol, then a
/// proper answer), "endless" (output without a line end), "crash" (exits once a request arrives), "noload"
/// (ready false), "error" (an error for every request), "slow" (answers after a second), "late" (ready after a
/// second). With TOLVA_FAKE_HELPER_HEARD naming a file, the text of every request it gets is added to that file.
[[nodiscard]] Path writeFakeHelper(const TempDir& dir);

} // namespace tolva::test
