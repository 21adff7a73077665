/*
 * Recognises capture folders by their extension and converts between a folder's name and its local
 * date.
 */
#include "records/RecordingPackage.h"

#include "base/Files.h"
#include "base/Time.h"

namespace tolva::RecordingPackage {

bool hasExtension(const Path& path)
{
    const QString name = Paths::lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not count, so a folder named just ".tolva" has no extension, while
    // "a.tolva" has one.
    return dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String(ext);
}

// The name is tested first, so isOwnFolder is asked only about paths with the right extension.
bool isCaptureFolder(const Path& path) { return hasExtension(path) && Files::isOwnFolder(path); }

QString folderName(const QDateTime& time)
{
    return Time::formatLocal(time, u"yyyy-MM-dd_HHmmss") + QLatin1Char('.') + QLatin1String(ext);
}

std::optional<QDateTime> date(QStringView name)
{
    if (auto older = Time::parseLocal(name, u"yyyy-MM-dd HH.mm.ss"))
        return older;
    QStringView rest = name;
    const QString suffix = QLatin1Char('.') + QLatin1String(ext);
    if (rest.endsWith(suffix))
        rest.chop(suffix.size());
    return Time::parseLocal(rest, u"yyyy-MM-dd_HHmmss");
}

} // namespace tolva::RecordingPackage
