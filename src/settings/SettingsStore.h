#pragma once

#include "base/Paths.h"

#include <QJsonObject>
#include <QJsonValue>

#include <mutex>
#include <optional>

namespace tolva {

/// One settings domain: a flat JSON object in one file, with registered defaults beneath it.
/// Defaults answer only while a key is absent and are never written. Every change rewrites the file atomically.
/// A file that cannot be parsed is moved aside as "<name>.bad", logged, and the domain starts empty. A file that
/// exists but cannot be read (its mode, not a regular file, too large) is kept: the domain starts empty and no
/// change is written over it.
/// Safe to use from any thread.
class SettingsStore {
public:
    enum class Access { readWrite, readOnly };
    explicit SettingsStore(Path file, Access access = Access::readWrite);

    /// The app's own domain, $XDG_CONFIG_HOME/Tolva/settings.json, made on first use.
    static SettingsStore& standard();
    /// Points `standard()` at another store, for tests; nullptr restores the real one.
    static void overrideStandard(SettingsStore* store);

    /// The stored value, else the registered default, else undefined.
    [[nodiscard]] QJsonValue value(const QString& key) const;
    /// Whether a value is stored (defaults do not count).
    [[nodiscard]] bool isStored(const QString& key) const;
    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);
    void registerDefaults(const QJsonObject& defaults);
    [[nodiscard]] QJsonObject stored() const;

    // The typed reads of a defaults store: a missing key or a value of another kind reads as false, 0 or nothing.
    [[nodiscard]] bool boolean(const QString& key) const;
    [[nodiscard]] qint64 integer(const QString& key) const;
    [[nodiscard]] double number(const QString& key) const;
    [[nodiscard]] std::optional<QString> string(const QString& key) const;

    [[nodiscard]] const Path& file() const { return m_file; }
    /// Why the file, which exists, could not be read; nothing when it was read or there is none.
    [[nodiscard]] std::optional<QString> unreadable() const;

private:
    void save();

    Path m_file;
    Access m_access;
    mutable std::mutex m_mutex;
    QJsonObject m_values;
    QJsonObject m_defaults;
    std::optional<QString> m_unreadable;
    bool m_toldUnsaved = false;
};

} // namespace tolva
