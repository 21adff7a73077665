#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QUrl>

namespace tolva {

/// Hands a file, folder or address to the program the person chose for it.
class Opener {
public:
    virtual ~Opener() = default;
    [[nodiscard]] virtual Result<void> open(const QUrl& url) = 0;
    [[nodiscard]] Result<void> openPath(const Path& path) { return open(QUrl::fromLocalFile(path)); }
};

} // namespace tolva
