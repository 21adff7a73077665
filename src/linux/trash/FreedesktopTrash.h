#pragma once

#include "platform/Trash.h"

#include <functional>

namespace tolva {

/// The Trash of the freedesktop.org specification: the home Trash for files on the home folder's file system,
/// else the ".Trash-<uid>" folder at the top of the file's own file system. Nothing is ever deleted instead.
class FreedesktopTrash final : public Trash {
public:
    /// The top of the file system that holds a path; by default the highest folder above it on the same device.
    using TopOf = std::function<Path(const Path& path)>;

    explicit FreedesktopTrash(TopOf topOf = {}) : m_topOf(std::move(topOf)) {}
    [[nodiscard]] Result<void> moveToTrash(const Path& path) override;

private:
    TopOf m_topOf;
};

} // namespace tolva
