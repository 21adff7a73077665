/*
 * Maps an agent's id to its files in the listener folder and reads the registrations there back as
 * rows. The three path functions all go through stem(), so ids with the same stem share their
 * files. rows() hands each ".json" name to Row::read, and a file that cannot be read or parsed
 * costs only its own row. A row is a snapshot: present() judges it later by its fields, this
 * computer's host name and, for a local listener, the process table.
 */
#include "agents/ListenerFiles.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>

namespace tolva::ListenerFiles {
namespace {

/// The folder's files are a few hundred bytes; a large file there is not one of them.
constexpr qint64 smallFileLimit = 1024 * 1024;

// Used when a file's modification time cannot be read: the age then exceeds both limits, so the
// row does not count as present.
QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

// Goes by Unicode category, so "é" as one code point stays, while "e" with a combining accent
// becomes "e-".
bool isStemCharacter(char32_t c)
{
    if (c == U'-' || c == U'_')
        return true;
    const auto category = QChar::category(c);
    switch (category) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other: return true;
    default: return false;
    }
}

} // namespace

QString stem(QStringView id)
{
    // Characters are replaced one for one by code point, so that the stem keeps the id's length in characters.
    QString out;
    out.reserve(id.size());
    for (const char32_t c : id.toUcs4()) {
        if (isStemCharacter(c))
            out.append(QString::fromUcs4(&c, 1));
        else
            out.append(QLatin1Char('-'));
    }
    return out;
}

Path signIn(QStringView id, const Path& listeners)
{
    return Paths::join(listeners, stem(id) + QStringLiteral(".json"));
}
Path wake(QStringView id, const Path& listeners) { return Paths::join(listeners, stem(id) + QStringLiteral(".wake")); }
Path gone(QStringView id, const Path& listeners) { return Paths::join(listeners, stem(id) + QStringLiteral(".gone")); }

QString hostName()
{
    char buffer[256] = {};
    // The last byte stays zero, so a name cut short still ends. On failure the name is empty, and
    // a row naming a non-empty host then counts as foreign.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    QString name = QString::fromLocal8Bit(buffer);
    if (name.endsWith(QLatin1String(".local")))
        name.chop(6);
    return name;
}

bool isAlive(qint64 pid)
{
    // kill() with 0 or a negative id signals whole process groups, which would make any registration look alive.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // Signal 0 delivers nothing and only checks that the process could be signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

std::optional<QJsonObject> readObject(const Path& file)
{
    auto bytes = Files::read(file, smallFileLimit);
    if (!bytes)
        return std::nullopt;
    auto object = Json::parseObject(*bytes);
    if (!object)
        return std::nullopt;
    return *object;
}

std::optional<Row> Row::read(const Path& file)
{
    const auto object = readObject(file);
    if (!object)
        return std::nullopt;
    const auto id = Json::string(*object, QLatin1String("id"));
    const auto pid = Json::integer<int32_t>(*object, QLatin1String("pid"));
    if (!id || !pid)
        return std::nullopt;
    Row row;
    row.id = *id;
    row.pid = *pid;
    row.label = Json::string(*object, QLatin1String("label")).value_or(QString());
    if (row.label.isEmpty())
        row.label = row.id;
    row.cwd = Json::string(*object, QLatin1String("cwd")).value_or(QString());
    row.since = Json::number(*object, QLatin1String("since")).value_or(0);
    // Without a mode the row is held to the short limit and the process check.
    row.mode = Json::string(*object, QLatin1String("mode")).value_or(QStringLiteral("listen"));
    row.host = Json::string(*object, QLatin1String("host"));
    row.wake = Json::string(*object, QLatin1String("wake"));
    if (row.wake && row.wake->isEmpty())
        row.wake.reset();
    row.stop = Json::boolean(*object, QLatin1String("stop")).value_or(false);
    // The sign of life is the file's own time, not "since": rewriting the file renews the row.
    const auto modified = Files::modificationTime(file);
    row.seen = modified ? Time::fromSeconds(*modified) : distantPast();
    return row;
}

// A row without a host counts as local.
bool Row::isForeign() const { return host && *host != hostName(); }

bool Row::present(const QDateTime& now) const
{
    const double age = static_cast<double>(seen.msecsTo(now)) / 1000.0;
    // A foreign pid means nothing in this process table, so only age counts. After 60 seconds of
    // silence a "register" row is still present (60 < 900), a local listener is not (60 >= 10).
    if (mode == u"register" || isForeign())
        return age < registeredStale;
    return isAlive(pid) && age < stale;
}

QList<Row> rows(const Path& listeners)
{
    auto names = Files::list(listeners);
    if (!names)
        return {};
    QList<Row> out;
    for (const QString& name : *names) {
        // Exactly the extension "json": "x.JSON" or "x.json.tmp" are not registrations.
        if (!name.endsWith(QLatin1String(".json")) || name.size() <= 5)
            continue;
        if (auto row = Row::read(Paths::join(listeners, name)))
            out << *row;
    }
    return out;
}

} // namespace tolva::ListenerFiles
