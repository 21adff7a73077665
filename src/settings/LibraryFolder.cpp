#include "settings/LibraryFolder.h"

#include "base/Paths.h"

#include <QDir>

namespace tolva {
namespace Library {

QString defaultPath(const std::optional<QString>& stored, const QString& home)
{
    if (stored && !stored->isEmpty()) {
        // A path written by hand may start at the home folder, as a shell would read it.
        if (*stored == u"~")
            return home;
        if (stored->startsWith(u"~/"))
            return QDir::cleanPath(Paths::join(home, stored->mid(2)));
        if (QDir::isAbsolutePath(*stored))
            return QDir::cleanPath(*stored);
        // A relative path would name another folder in every working folder, the agents' helper's among them:
        // the library stays where it is by default.
    }
    return Paths::join(home, QString::fromLatin1(defaultFolder));
}

QString path(const std::optional<QString>& stored) { return defaultPath(stored, Paths::home()); }

} // namespace Library
} // namespace tolva
