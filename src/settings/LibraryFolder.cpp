#include "settings/LibraryFolder.h"

#include "base/Paths.h"

namespace tolva {
namespace Library {

QString defaultPath(const std::optional<QString>& stored, const QString& home)
{
    if (stored && !stored->isEmpty())
        return *stored;
    return Paths::join(home, QString::fromLatin1(defaultFolder));
}

QString path(const std::optional<QString>& stored) { return defaultPath(stored, Paths::home()); }

} // namespace Library
} // namespace tolva
