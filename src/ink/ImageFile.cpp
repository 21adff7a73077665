#include "ink/ImageFile.h"

#include "base/Files.h"

namespace tolva::ImageFile {

QImage read(const Path& path)
{
    // Another program may have put a FIFO or a device in the picture's place; the toolkit's own loader would
    // open it and wait.
    const auto bytes = Files::read(path);
    if (!bytes)
        return {};
    return QImage::fromData(*bytes);
}

} // namespace tolva::ImageFile
