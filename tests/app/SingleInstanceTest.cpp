#include "app/SingleInstance.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST(SingleInstance, ALaunchWhileTheFirstQuitsGoesOnOnceTheFirstHasEnded)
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

    // Whether the first ends before or during the hand-over, the later launch becomes the first.
    Result<SingleInstance::Role> handed = failure(Error::plain(QStringLiteral("not tried")));
    std::thread launch([&] { handed = (*second)->handOver({}); });
    first->reset();
    launch.join();
    ASSERT_TRUE(handed) << handed.error().message.toStdString();
    EXPECT_EQ(*handed, SingleInstance::Role::primary);
    EXPECT_EQ((*second)->role(), SingleInstance::Role::primary);
    auto third = SingleInstance::acquire();
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)->role(), SingleInstance::Role::secondary);
}
