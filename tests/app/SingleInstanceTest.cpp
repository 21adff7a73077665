#include "app/SingleInstance.h"

#include "base/Files.h"
#include "base/Paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tolva;

namespace {

/// A runtime folder of the test's own, so that the lock is not a running Tolva's.
class OwnRuntime {
public:
    OwnRuntime() : m_previous(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", m_folder.path().toUtf8()); }
    ~OwnRuntime() { qputenv("XDG_RUNTIME_DIR", m_previous); }
    OwnRuntime(const OwnRuntime&) = delete;
    OwnRuntime& operator=(const OwnRuntime&) = delete;

private:
    QByteArray m_previous;
    QTemporaryDir m_folder;
};

/// Another instance, as later launches meet it: it holds the lock and, when `listening`, takes connections on its
/// socket, but reads none and answers none. Its end is a kill's: its files close, nothing is cleaned up.
class Holder {
public:
    explicit Holder(bool listening)
    {
        const QString folder = Paths::join(Paths::runtimeDir(), QStringLiteral("app.tolva.Tolva"));
        EXPECT_TRUE(Files::makeFolder(folder, 0700));
        m_lock = ::open(QFile::encodeName(Paths::join(folder, QStringLiteral("instance.lock"))).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(m_lock, LOCK_EX | LOCK_NB), 0);
        if (!listening)
            return;
        m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(Paths::join(folder, QStringLiteral("instance.socket")));
        std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof address.sun_path - 1));
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_socket, 8), 0);
    }
    ~Holder() { end(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    /// Waits for a launch to connect; true when one did.
    bool waitForLaunch()
    {
        pollfd waiting{m_socket, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1)
            return false;
        m_launch = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        return m_launch >= 0;
    }

    void end()
    {
        for (int* fd : {&m_launch, &m_socket, &m_lock}) {
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
        }
    }

private:
    int m_lock = -1;
    int m_socket = -1;
    int m_launch = -1;
};

} // namespace

TEST(SingleInstance, ALaunchWhileTheFirstQuitsWaitsForItAndGoesOnOnceItHasEnded)
{
    OwnRuntime runtime;
    auto first = SingleInstance::acquire();
    ASSERT_TRUE(first) << first.error().message.toStdString();
    ASSERT_EQ((*first)->role(), SingleInstance::Role::primary);
    ASSERT_TRUE((*first)->listen());

    // Quitting: later launches are no longer taken in, and the lock is still held.
    (*first)->stopListening();
    auto second = SingleInstance::acquire();
    ASSERT_TRUE(second);
    ASSERT_EQ((*second)->role(), SingleInstance::Role::secondary);

    // A quit closes its capture writers and stops the shaping helper, each bounded on its own; together they take
    // longer than a running instance is given to answer. The launch waits all the same.
    constexpr std::chrono::milliseconds unanswered(100);
    std::atomic<bool> done = false;
    Result<SingleInstance::Role> handed = failure(Error::plain(QStringLiteral("not tried")));
    QElapsedTimer waited;
    waited.start();
    std::thread launch([&] {
        handed = (*second)->handOver({}, unanswered);
        done = true;
    });
    while (!done && waited.elapsed() < 10 * unanswered.count())
        std::this_thread::sleep_for(unanswered / 10);
    EXPECT_FALSE(done) << "the launch gave up on a quitting instance";

    // Once the first has ended, the later launch becomes the first.
    first->reset();
    launch.join();
    ASSERT_TRUE(handed) << handed.error().message.toStdString();
    EXPECT_EQ(*handed, SingleInstance::Role::primary);
    EXPECT_EQ((*second)->role(), SingleInstance::Role::primary);
    auto third = SingleInstance::acquire();
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)->role(), SingleInstance::Role::secondary);
}

TEST(SingleInstance, ALaunchGivesUpOnAnInstanceThatNeitherAnswersNorQuits)
{
    // Still starting, so not yet listening; or listening, and hung before it reads what a launch sends.
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "listening" : "not listening");
        OwnRuntime runtime;
        Holder first(listening);
        auto second = SingleInstance::acquire();
        ASSERT_TRUE(second);
        ASSERT_EQ((*second)->role(), SingleInstance::Role::secondary);
        const auto handed = (*second)->handOver({}, std::chrono::milliseconds(300));
        ASSERT_FALSE(handed);
        EXPECT_EQ(handed.error().message, QStringLiteral("Tolva is running but did not answer"));
        EXPECT_EQ((*second)->role(), SingleInstance::Role::secondary);
    }
}

// A killed instance holds its lock, and its socket takes connections, until the system has closed its files.
TEST(SingleInstance, ALaunchRightAfterTheInstanceWasKilledStarts)
{
    OwnRuntime runtime;
    Holder killed(true);
    auto second = SingleInstance::acquire();
    ASSERT_TRUE(second);
    ASSERT_EQ((*second)->role(), SingleInstance::Role::secondary);
    Result<SingleInstance::Role> handed = failure(Error::plain(QStringLiteral("not tried")));
    std::thread launch([&] { handed = (*second)->handOver({}, std::chrono::seconds(5)); });
    // The launch has reached the instance when the kill lands.
    const bool reached = killed.waitForLaunch();
    killed.end();
    launch.join();
    ASSERT_TRUE(reached);
    ASSERT_TRUE(handed) << handed.error().message.toStdString();
    EXPECT_EQ(*handed, SingleInstance::Role::primary);
    EXPECT_EQ((*second)->role(), SingleInstance::Role::primary);
    EXPECT_TRUE((*second)->listen());
}

TEST(SingleInstance, TheLockIsNeverTakenThroughALink)
{
    OwnRuntime runtime;
    const QString folder = Paths::join(Paths::runtimeDir(), QStringLiteral("app.tolva.Tolva"));
    ASSERT_TRUE(Files::makeFolder(folder, 0700));
    QTemporaryDir elsewhere;
    const QString precious = Paths::join(elsewhere.path(), QStringLiteral("precious"));
    ASSERT_TRUE(Files::writeAtomically(precious, "keep me"));
    ASSERT_EQ(::symlink(QFile::encodeName(precious).constData(),
                        QFile::encodeName(Paths::join(folder, QStringLiteral("instance.lock"))).constData()),
              0);
    const auto taken = SingleInstance::acquire();
    EXPECT_FALSE(taken);
    EXPECT_EQ(*Files::read(precious), "keep me");
}
