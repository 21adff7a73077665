#include "app/SingleInstance.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva {
namespace {

Path runtimeFolder() { return Paths::join(Paths::runtimeDir(), QStringLiteral("app.tolva.Tolva")); }
Path lockPath() { return Paths::join(runtimeFolder(), QStringLiteral("instance.lock")); }
Path socketPath() { return Paths::join(runtimeFolder(), QStringLiteral("instance.socket")); }

/// What the lock file says while its holder quits. A quit closes its capture writers and stops the shaping helper,
/// each with a bound of its own, so it may take many seconds; a launch meanwhile waits for it to end.
constexpr QByteArrayView quittingWord = "quitting\n";
/// How long a launch waits for a quitting instance to end: only a quit that hangs takes this long.
constexpr std::chrono::seconds quitBound{60};
/// The longest request a later launch sends: the paths it was given, as one line.
constexpr qint64 requestBound = 1 << 20;

/// Takes the lock on the file `fd`, and clears what an earlier holder may have left in it.
bool lockFile(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    // A word left by an earlier holder would only keep a launch waiting until this one listens.
    [[maybe_unused]] const int cleared = ::ftruncate(fd, 0);
    return true;
}

/// Opens the lock file, made when missing. Taking the lock empties the file, so only a plain file is taken: a link
/// or anything else in its place is refused.
Result<int> openLock()
{
    const int fd =
        ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return failure(Error::system(errno, QStringLiteral("could not open the instance lock")));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(Error::plain(QStringLiteral("could not open the instance lock: ") + lockPath() +
                                    QStringLiteral(" is not a plain file")));
    }
    return fd;
}

/// Whether the instance that holds the lock has said that it is quitting.
bool holderQuits()
{
    QFile file(lockPath());
    return file.open(QIODevice::ReadOnly) && file.read(64) == quittingWord;
}

} // namespace

SingleInstance::SingleInstance(Role role, int lockFd) : m_role(role), m_lockFd(lockFd) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire()
{
    if (auto made = Files::makeFolder(runtimeFolder(), 0700); !made)
        return failure(made.error());
    const auto opened = openLock();
    if (!opened)
        return failure(opened.error());
    const int fd = *opened;
    if (lockFile(fd))
        return std::unique_ptr<SingleInstance>(new SingleInstance(Role::primary, fd));
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK)
        return failure(Error::system(error, QStringLiteral("could not take the instance lock")));
    return std::unique_ptr<SingleInstance>(new SingleInstance(Role::secondary, -1));
}

void SingleInstance::stopListening()
{
    // Without the word a launch meanwhile would give up on this instance, as on one that hangs.
    if (m_lockFd >= 0) {
        [[maybe_unused]] const ssize_t said = ::pwrite(m_lockFd, quittingWord.data(), size_t(quittingWord.size()), 0);
    }
    if (!m_server)
        return;
    m_server->close();
    delete std::exchange(m_server, nullptr);
}

bool SingleInstance::takeLock()
{
    const auto opened = openLock();
    if (!opened)
        return false;
    const int fd = *opened;
    if (!lockFile(fd)) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    m_role = Role::primary;
    return true;
}

Result<void> SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left behind is a dead instance's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return failure(Error::plain(QStringLiteral("could not listen for later launches: ") + m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::receive);
    return {};
}

void SingleInstance::receive()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A launch sends one short line; whatever sends more without ending it is not one.
                if (socket->bytesAvailable() > requestBound)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(requestBound);
            socket->write("ok\n");
            socket->flush();
            const auto request = Json::parseObject(line);
            if (!request) {
                Log::write(QStringLiteral("app: a later launch sent a request that could not be read"));
                return;
            }
            QStringList paths;
            for (const QJsonValue& path : request->value(QLatin1StringView("paths")).toArray()) {
                if (path.isString())
                    paths << path.toString();
            }
            if (paths.isEmpty())
                Q_EMIT openedAgain();
            else
                Q_EMIT openPaths(paths);
        });
    }
}

Result<SingleInstance::Role> SingleInstance::handOver(const QStringList& paths, std::chrono::milliseconds unanswered)
{
    QJsonArray list;
    for (const QString& path : paths)
        list.append(path);
    auto bytes = Json::write(QJsonObject{{QStringLiteral("paths"), list}}, Json::Form::compact);
    if (!bytes)
        return failure(bytes.error());
    const QByteArray request = *bytes + '\n';

    // The first instance may still be starting (it holds the lock before it listens), quitting (it has stopped
    // listening and lets go of the lock when it ends), or ending after a kill: until its files are closed, its
    // lock is held and its socket takes connections that nobody answers. Each of these is looked at again until
    // the lock comes free; only one that holds it and does none of them for `unanswered` is given up on.
    QElapsedTimer elapsed;
    elapsed.start();
    const auto late = [&] {
        return std::chrono::milliseconds(elapsed.elapsed()) > (holderQuits() ? quitBound : unanswered);
    };
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(500)) {
            socket.write(request);
            while (socket.state() == QLocalSocket::ConnectedState && !socket.canReadLine() && !late()) {
                (void)socket.waitForBytesWritten(100);
                (void)socket.waitForReadyRead(100);
            }
            if (socket.canReadLine())
                return Role::secondary;
            // The instance went before it answered: its lock comes free as it ends.
        }
        if (takeLock())
            return Role::primary;
        if (late())
            return failure(Error::plain(holderQuits() ? QStringLiteral("Tolva is quitting but did not end")
                                                      : QStringLiteral("Tolva is running but did not answer")));
        QThread::msleep(50);
    }
}

} // namespace tolva
