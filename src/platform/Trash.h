#pragma once

#include "base/Paths.h"
#include "base/Result.h"

namespace tolva {

/// The desktop's Trash. Tolva never deletes a person's audio or captures outright: it moves them here,
/// where they can be put back.
class Trash {
public:
    virtual ~Trash() = default;
    /// Moves the file or folder at `path` to the Trash.
    [[nodiscard]] virtual Result<void> moveToTrash(const Path& path) = 0;
};

} // namespace tolva
