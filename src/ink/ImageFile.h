#pragma once

#include "base/Paths.h"

#include <QImage>

namespace tolva::ImageFile {

/// A picture in a capture folder, read as every record there is: a regular file within its bound, never
/// waited on, and decoded from its bytes. A null image when it cannot be read.
[[nodiscard]] QImage read(const Path& path);

} // namespace tolva::ImageFile
