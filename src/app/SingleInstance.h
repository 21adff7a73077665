#pragma once

#include "base/Result.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;

namespace tolva {

/// One Tolva per user. The first launch holds a lock in the runtime folder and listens beside it; a later
/// launch finds the lock taken, hands its request to the first ("opened again", or the paths it was given)
/// and exits. The lock is taken before anything touches the library.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, secondary };

    /// Takes the lock, or learns that another instance holds it.
    [[nodiscard]] static Result<std::unique_ptr<SingleInstance>> acquire();
    ~SingleInstance() override;

    [[nodiscard]] Role role() const { return m_role; }
    /// Primary: starts listening for later launches.
    [[nodiscard]] Result<void> listen();
    /// Primary, when quitting: later launches are no longer taken in but wait for this one to end. The lock stays
    /// held until this goes.
    void stopListening();
    /// Secondary: hands `paths` (none means "opened again") to the primary instance. When the primary is quitting,
    /// or ends (killed) without answering, this instance waits for it to let go of the lock, takes it and becomes
    /// the primary: the launch goes on. A primary that holds the lock and neither answers nor quits fails the
    /// hand-over after `unanswered`.
    [[nodiscard]] Result<Role> handOver(const QStringList& paths,
                                        std::chrono::milliseconds unanswered = std::chrono::seconds(5));

Q_SIGNALS:
    void openedAgain();
    void openPaths(const QStringList& paths);

private:
    SingleInstance(Role role, int lockFd);
    void receive();
    bool takeLock();

    Role m_role;
    int m_lockFd;
    QLocalServer* m_server = nullptr;
};

} // namespace tolva
