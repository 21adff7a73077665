/*
 * Builds an Error from an errno value, adding the system's text to the caller's.
 */
#include "base/Result.h"

#include <cstring>

namespace tolva {

Error Error::system(int errnum, const QString& what)
{
    return {QStringLiteral("POSIX"), errnum,
            what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errnum))};
}

} // namespace tolva
