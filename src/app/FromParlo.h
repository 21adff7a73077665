#pragma once

#include "base/Paths.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tolva {

class SettingsStore;

/// Parlo, the sibling app, listens for the same hold key and keeps many of the same settings. Once per user,
/// the settings a person chose there and has not chosen here are copied over; Parlo's file is only read.
namespace FromParlo {

inline const QString doneKey = QStringLiteral("importedFromParlo");

/// The keys that may be copied, in order.
[[nodiscard]] const QStringList& allowed();
/// Keys never copied, whatever `allowed` says.
[[nodiscard]] bool isNever(const QString& key);
/// What is copied: each allowed key Parlo holds and this app does not, with its value as it stands.
[[nodiscard]] QJsonObject plan(const QJsonObject& source, const QSet<QString>& existing, const QStringList& allowed);
/// Parlo's settings file: $XDG_CONFIG_HOME/Parlo/settings.json.
[[nodiscard]] Path settingsFile();
/// The one-time import into `store` (the app's own settings); a missing or malformed file of Parlo's copies
/// nothing and is left as it is.
void importSettings(SettingsStore& store, const Path& parloFile);
void importSettings();

} // namespace FromParlo

} // namespace tolva
