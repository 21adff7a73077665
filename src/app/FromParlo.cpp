/*
 * Copies chosen settings from Parlo's file into this app's store, once. importSettings reads the
 * file, lets plan pick the values that are allowed and not yet stored here, writes them and then
 * sets doneKey, which makes later calls return at once. Parlo's file is only read, and the log
 * line names the copied keys but not their values.
 */
#include "app/FromParlo.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace tolva::FromParlo {

const QStringList& allowed()
{
    static const QStringList keys{
        QStringLiteral("shortcut.dictate"), QStringLiteral("shortcut.undo"),    QStringLiteral("shortcut.clear"),
        QStringLiteral("holdKey"),          QStringLiteral("keepAudio"),        QStringLiteral("micDeviceUID"),
        QStringLiteral("penColorIndex"),    QStringLiteral("penWidthIndex"),    QStringLiteral("fadeHold"),
        QStringLiteral("persistDrawings"),  QStringLiteral("transcriptLocale"), QStringLiteral("sphereOrigin"),
        QStringLiteral("settingsFrame")};
    return keys;
}

// Refuses the listed names and, by a case-sensitive prefix test, every key that starts with SU or
// NS. plan asks this for each key, so adding such a key to allowed() still does not copy it.
bool isNever(const QString& key)
{
    static const QStringList never{QStringLiteral("saveDirPath"), QStringLiteral("recordingsTotal"),
                                   QStringLiteral("holdKeyTrace"), doneKey};
    return never.contains(key) || key.startsWith(QStringLiteral("SU")) || key.startsWith(QStringLiteral("NS"));
}

// With keys holdKey, keepAudio and fadeHold, a source holding the first two and keepAudio already
// existing, only holdKey is copied. A key present with a JSON null counts as held and is copied as
// null.
QJsonObject plan(const QJsonObject& source, const QSet<QString>& existing, const QStringList& keys)
{
    QJsonObject copied;
    for (const QString& key : keys) {
        if (isNever(key) || existing.contains(key))
            continue;
        if (const auto value = source.constFind(key); value != source.constEnd())
            copied.insert(key, *value);
    }
    return copied;
}

Path settingsFile() { return Paths::siblingSettingsFile(); }

void importSettings(SettingsStore& store, const Path& parloFile)
{
    if (store.boolean(doneKey))
        return;
    // Our own settings may well say the import was done: they are kept out of reach, and nothing is laid over them.
    if (store.unreadable())
        return;
    std::optional<QJsonObject> source;
    if (Files::exists(parloFile)) {
        auto read = Json::readObject(parloFile);
        if (read)
            source = *read;
        else
            Log::write(QStringLiteral("from-parlo: Parlo's settings could not be read, nothing imported: ") +
                       read.error().message);
    }
    // Taken from what is stored, so a setting already in the store wins over Parlo's value.
    QSet<QString> existing;
    const QJsonObject own = store.stored();
    for (auto it = own.begin(); it != own.end(); ++it)
        existing.insert(it.key());
    const QJsonObject copied = plan(source.value_or(QJsonObject()), existing, allowed());
    for (auto it = copied.begin(); it != copied.end(); ++it)
        store.set(it.key(), it.value());
    // Set after the copies, and also when Parlo's file was missing or malformed: a file that turns
    // up later is not imported.
    store.set(doneKey, true);

    // A malformed file was logged where it was read, so only a missing one is reported here.
    if (!source) {
        if (!Files::exists(parloFile))
            Log::write(QStringLiteral("from-parlo: no Parlo settings on this computer"));
        return;
    }
    QStringList keys = copied.keys();
    std::sort(keys.begin(), keys.end());
    QString line = QStringLiteral("from-parlo: imported ") + QString::number(keys.size()) + QStringLiteral(" settings");
    if (!keys.isEmpty())
        line += QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    Log::write(line);
}

void importSettings() { importSettings(SettingsStore::standard(), settingsFile()); }

} // namespace tolva::FromParlo
