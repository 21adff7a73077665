#pragma once

#include "base/Paths.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tolva::ListenerFiles {

/// How long a helper listening on this computer may stay silent and still count as connected.
inline constexpr double stale = 10;
/// The same for an agent that only checks in from time to time, or that runs on another computer.
inline constexpr double registeredStale = 900;

/// The name an agent's files share: its id with every character but letters, digits, "-" and "_" made "-".
/// Both sides of the folder derive it by the same rule, so agent.one:7 and agent-one-7 share their files.
[[nodiscard]] QString stem(QStringView id);
/// <stem>.json, the agent's registration.
[[nodiscard]] Path signIn(QStringView id, const Path& listeners);
/// <stem>.wake, the result of the last wake attempt.
[[nodiscard]] Path wake(QStringView id, const Path& listeners);
/// <stem>.gone, written when the agent was disconnected.
[[nodiscard]] Path gone(QStringView id, const Path& listeners);
/// This computer's host name, without a trailing ".local".
[[nodiscard]] QString hostName();

/// One of the folder's small files as a JSON object, or nothing when it is missing, too large or not an object.
[[nodiscard]] std::optional<QJsonObject> readObject(const Path& file);

/// Whether a process of that id exists and may be signalled by us. Ids of 0 or less name groups, never a helper.
[[nodiscard]] bool isAlive(qint64 pid);

/// One registration as read from the listener folder.
struct Row {
    QString id;
    QString label;
    QString cwd;
    int32_t pid = 0;
    double since = 0;
    QString mode;
    std::optional<QString> host;
    std::optional<QString> wake;
    bool stop = false;
    /// When the file was last written: the agent's last sign of life.
    QDateTime seen;

    /// Reads one registration; nothing when it is not an object with a text "id" and a 32-bit integer "pid".
    [[nodiscard]] static std::optional<Row> read(const Path& file);

    /// Whether the row names a host other than this computer's.
    [[nodiscard]] bool isForeign() const;
    /// Whether the row counts as a connected agent at `now`.
    [[nodiscard]] bool present(const QDateTime& now) const;
    [[nodiscard]] bool present() const { return present(QDateTime::currentDateTimeUtc()); }
};

/// Every readable registration in the folder, in the order of its listing; none when it cannot be listed.
[[nodiscard]] QList<Row> rows(const Path& listeners);

} // namespace tolva::ListenerFiles
