/*
 * Loads one JSON object from a file when a store is built, answers reads from memory and writes
 * the whole object back after a change. The typed reads go through value(), which looks in the
 * stored values and then in the defaults under m_mutex; they convert its copy after the lock is
 * released. set() and remove() hold the same mutex across both the change and save(), so writes
 * from one store follow the order of its changes. How loading went also steers saving: once
 * m_unreadable is set, changes stay in memory.
 */
#include "settings/SettingsStore.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <limits>

namespace tolva {
namespace {

// Guards the pointer alone, not the store behind it. The store is not owned, so whoever sets it
// must keep it alive while standard() can still hand it out.
std::mutex overrideMutex;
SettingsStore* overridden = nullptr;

/// Leading blanks, an optional sign, then digits: the numeric reading of a stored text.
double numberInText(const QString& text)
{
    // " -12.5px" is trimmed, the scan stops at "p" and "-12.5" gives -12.5. An exponent is not
    // scanned, so "1e3" reads as 1. "1.2.3" is taken whole, fails to convert and gives 0, as does
    // a text without leading digits.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'+' || trimmed[end] == u'-'))
        ++end;
    while (end < trimmed.size() && (trimmed[end].isDigit() || trimmed[end] == u'.'))
        ++end;
    bool ok = false;
    const double value = trimmed.left(end).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

double numericValue(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    if (value.isString())
        return numberInText(value.toString());
    return 0.0;
}

} // namespace

SettingsStore::SettingsStore(Path file, Access access) : m_file(std::move(file)), m_access(access)
{
    auto bytes = Files::read(m_file, 4 * 1024 * 1024);
    if (!bytes) {
        // m_unreadable stays empty here, so the first change is free to create the file.
        if (bytes.error().is(u"POSIX", ENOENT))
            return; // no settings yet
        // The person's choices are in there, out of reach for now: the file is left alone, never written over.
        m_unreadable = bytes.error().message;
        if (m_access == Access::readWrite)
            Log::write(
                QStringLiteral("settings: %1; the file is kept as it is and changes are not saved").arg(*m_unreadable));
        return;
    }
    auto object = Json::parseObject(*bytes);
    if (object) {
        m_values = *object;
        return;
    }
    // A read-only store leaves even a malformed file in its place.
    if (m_access == Access::readOnly) {
        Log::write(QStringLiteral("settings: could not read %1: %2").arg(m_file, object.error().message));
        return;
    }
    // The name is fixed, so a later bad file takes the place of an earlier one.
    const Path aside = m_file + QStringLiteral(".bad");
    const auto moved = Files::move(m_file, aside, Files::Replace::yes);
    Log::write(QStringLiteral("settings: %1 could not be read (%2); %3, the defaults apply")
                   .arg(m_file, object.error().message,
                        moved ? QStringLiteral("moved aside to ") + Paths::lastComponent(aside)
                              : QStringLiteral("could not move it aside: ") + moved.error().message));
}

SettingsStore& SettingsStore::standard()
{
    {
        // The inner block drops the lock before the real store is built, so its file is not read
        // under overrideMutex. With an override set, the function returns before reaching the
        // static, and the real file is not opened on its account.
        std::lock_guard lock(overrideMutex);
        if (overridden)
            return *overridden;
    }
    static SettingsStore store(Paths::settingsFile());
    return store;
}

void SettingsStore::overrideStandard(SettingsStore* store)
{
    std::lock_guard lock(overrideMutex);
    overridden = store;
}

QJsonValue SettingsStore::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    // Presence decides, not content: a stored false, 0 or null still hides the default.
    if (auto it = m_values.constFind(key); it != m_values.constEnd())
        return *it;
    if (auto it = m_defaults.constFind(key); it != m_defaults.constEnd())
        return *it;
    return QJsonValue(QJsonValue::Undefined);
}

bool SettingsStore::isStored(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

void SettingsStore::set(const QString& key, const QJsonValue& value)
{
    // This has to come before the lock: remove() takes m_mutex itself, and locking a std::mutex
    // twice in one thread is undefined behaviour.
    if (value.isUndefined() || value.isNull()) {
        remove(key);
        return;
    }
    std::lock_guard lock(m_mutex);
    // Compared with the stored value only, so setting a key to its default still stores it.
    if (m_values.value(key) == value && m_values.contains(key))
        return;
    m_values.insert(key, value);
    save();
}

void SettingsStore::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
}

void SettingsStore::registerDefaults(const QJsonObject& defaults)
{
    std::lock_guard lock(m_mutex);
    // A key registered again takes the newer default; keys absent from this call keep theirs.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QJsonObject SettingsStore::stored() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool SettingsStore::boolean(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isString()) {
        // A stored text counts as true when it starts with Y, T or a digit other than 0, as defaults stores read it.
        const QString t = v.toString().trimmed();
        // "-007" skips the sign and zeros and is true by its 7; "+0" runs out and is false. "0.5"
        // stops at the point and is false, although number() reads it as 0.5.
        qsizetype i = 0;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        while (i < t.size() && t[i] == u'0')
            ++i;
        if (i >= t.size())
            return false;
        const QChar c = t[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    return numericValue(v) != 0.0;
}

qint64 SettingsStore::integer(const QString& key) const
{
    const double x = std::trunc(numericValue(value(key)));
    // Huge values clamp rather than overflow.
    constexpr double limit = 9.2e18;
    // The limit lies just below 2^63 (about 9.223e18), so the cast stays in range. NaN would pass
    // through the clamp, but numericValue() has already turned it into 0.
    return static_cast<qint64>(std::clamp(x, -limit, limit));
}

double SettingsStore::number(const QString& key) const { return numericValue(value(key)); }

std::optional<QString> SettingsStore::string(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

std::optional<QString> SettingsStore::unreadable() const
{
    std::lock_guard lock(m_mutex);
    return m_unreadable;
}

// Must be called with m_mutex held, and does not lock it. A failed write leaves the change in
// memory, and the next change writes the full object again.
void SettingsStore::save()
{
    if (m_access == Access::readOnly)
        return;
    if (m_unreadable) {
        // The exchange returns the old flag, so the message is logged once per store and not at
        // each change.
        if (!std::exchange(m_toldUnsaved, true))
            Log::write(QStringLiteral("settings: a change is kept until Tolva quits, not saved: ") + m_file +
                       QStringLiteral(" could not be read"));
        return;
    }
    auto bytes = Json::write(m_values, Json::Form::pretty);
    if (!bytes)
        return;
    // A settings file kept elsewhere behind a link (a folder of dotfiles) is written where it is.
    Path target = m_file;
    // A link whose target does not exist has an empty canonical path; the target then stays
    // m_file.
    if (const QFileInfo info(m_file); info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    (void)Files::makeFolder(Paths::parent(target), 0700);
    if (auto written = Files::writeAtomically(target, *bytes, 0600); !written)
        Log::write(QStringLiteral("settings: could not save: ") + written.error().message);
}

} // namespace tolva
