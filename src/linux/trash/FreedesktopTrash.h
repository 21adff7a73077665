#pragma once

#include "platform/Trash.h"

namespace tolva {

/// The Trash of the freedesktop.org specification: the home Trash for files on the home folder's file system,
/// else the ".Trash-<uid>" folder at the top of the file's own file system. Nothing is ever deleted instead.
class FreedesktopTrash final : public Trash {
public:
    [[nodiscard]] Status moveToTrash(const Path& path) override;
};

} // namespace tolva
