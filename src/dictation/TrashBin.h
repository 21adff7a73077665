#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "base/SerialQueue.h"

#include <functional>
#include <optional>

namespace tolva {

class Trash;

/// Moves capture folders and stretch files to the Trash, one at a time and off the main thread.
class TrashBin {
public:
    TrashBin(Trash* trash, Executor queue, Executor main);

    /// Moves `path` with a logged reason and no notice.
    void toTrash(const Path& path, const QString& why) const;
    /// Moves a discarded folder; `done` runs on the main thread with the failure, if any, and the milliseconds.
    void trash(const Path& dir, std::function<void(std::optional<Error>, double ms)> done) const;

private:
    Trash* m_trash;
    Executor m_queue;
    Executor m_main;
};

} // namespace tolva
