#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    OwnRuntime runtime;
    auto first = SingleInstance::acquire();
    ASSERT_TRUE(first);
    ASSERT_EQ((*first)->role(), SingleInstance::Role::primary);
    auto second = SingleInstance::acquire();
    ASSERT_TRUE(second);
    const auto handed = (*second)->handOver({}, std::chrono::milliseconds(100));
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error().message, QStringLiteral("Tolva is running but did not answer"));
    EXPECT_EQ((*second)->role(), SingleInstance::Role::secondary);
}
