#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <optional>

namespace tolva::ShapeKey {

// The user's access key to the cloud shaping service lives in the Secret Service; where there is none, in a file
// only the user may read. It is never written to the settings or the log. Both calls block for a moment: call
// them off the main thread.

[[nodiscard]] std::optional<QString> read();
[[nodiscard]] Result<void> write(const QString& key);
/// The file that holds the key where the session has no Secret Service at all; a slow or refusing one makes the
/// write fail instead.
[[nodiscard]] Path fallbackFile();

} // namespace tolva::ShapeKey
