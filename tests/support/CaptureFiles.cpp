/*
 * Reads the capture library on disk for tests, which find the newest folder and then ask which
 * dictionary edits its delivered.json lists.
 */
#include "support/CaptureFiles.h"

#include "base/Json.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace tolva::test::CaptureFiles {

std::optional<Path> newest()
{
    const QDir library(Paths::join(QDir::homePath(), QStringLiteral("Documents/Tolva")));
    // The folders are named by their start time, so the last by name is the newest.
    const QStringList found = library.entryList({QStringLiteral("*.tolva")}, QDir::Dirs, QDir::Name);
    if (found.isEmpty())
        return std::nullopt;
    return library.filePath(found.last());
}

// A delivered.json that is missing or cannot be read gives an empty list, the same as a capture
// without dictionary edits. An edit with "teh" heard and "the" written comes out as "teh>the";
// edits of other kinds are passed over.
QStringList dictionaryEdits(const Path& capture)
{
    QStringList edits;
    const auto delivered = Json::readObject(Paths::join(capture, QStringLiteral("delivered.json")));
    if (!delivered)
        return edits;
    for (const QJsonValue& edit : delivered->value(QStringLiteral("edits")).toArray())
        if (edit[QStringLiteral("kind")].toString() == QLatin1StringView("dictionary"))
            edits.append(edit[QStringLiteral("heard")].toString() + u'>' + edit[QStringLiteral("written")].toString());
    return edits;
}

} // namespace tolva::test::CaptureFiles
