#pragma once

#include "base/Paths.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace tolva::Agents {

/// The outcome of one attempt to wake an agent.
struct WakeResult {
    QDateTime at;
    /// The attempt's exit status; none while nothing has ended.
    std::optional<int32_t> exit;
    QString error;
    friend bool operator==(const WakeResult&, const WakeResult&) = default;
};

/// A coding agent connected through the listener folder.
struct Listener {
    QString id;
    QString label;
    QString cwd;
    int32_t pid = 0;
    QDateTime since;
    QString mode;
    QDateTime seen;
    std::optional<QString> wake;
    /// The agent was asked to disconnect and has not gone yet.
    bool stopping = false;
    std::optional<WakeResult> lastWake;
    std::optional<QString> host;
};

/// A capture handed to an agent, and when.
struct Delivery {
    Path folder;
    QDateTime at;
};

/// The listener folder: ".listeners" inside the library folder.
[[nodiscard]] Path listenersDir();

/// The last wake attempt recorded for the agent, or nothing.
[[nodiscard]] std::optional<WakeResult> lastWake(const QString& id);
/// Records a wake attempt in <stem>.wake; the error is kept to its last 400 characters. Failures are ignored.
void recordWake(const QString& id, std::optional<int32_t> exit, const QString& error);

/// The agents connected now, sorted by label; agents of equal labels keep the folder's order.
[[nodiscard]] QList<Listener> live();
/// The label of the first listener with that id, else the id itself.
[[nodiscard]] QString label(const QString& id, const QList<Listener>& listeners);
/// Whether the agent's registration asks it to stop.
[[nodiscard]] bool isStopping(const QString& id);

/// Disconnects an agent: a listening helper is asked to stop, any other registration is removed.
void disconnect(const QString& id);
/// Notes that a capture waits for the agent. No shell command is ever run for it: a listening helper takes the
/// capture up by itself, and an agent with a wake command gets the reason recorded instead.
void wake(const QString& target, const Path& folder);

/// The line an agent runs to connect: the helper beside this program, quoted for the shell when it needs it,
/// followed by " listen".
[[nodiscard]] QString connectCommand();
[[nodiscard]] QString connectCommand(const Path& helper);

/// The captures handed to each agent in this run, by agent id.
void noteSent(const QString& id, const Delivery& delivery);
[[nodiscard]] std::map<QString, Delivery> lastSent();

} // namespace tolva::Agents
