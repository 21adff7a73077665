/*
 * Checks how WorkInFlight closes over an executor: work already running is waited for up to a time
 * limit, while work that is queued or arrives later never runs.
 */
#include "dictation/WorkInFlight.h"

#include "support/Waiting.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace tolva;
using namespace std::chrono_literals;

TEST(WorkInFlightTest, ClosingWaitsWithinItsBoundAndStartsNothingNew)
{
    WorkInFlight work(backgroundExecutor());
    const Executor run = work.executor();
    std::atomic<bool> started = false, release = false, finished = false, late = false;
    run([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        finished = true;
    });
    // The work must be running before close(), since work still queued would be dropped and
    // pending() would not be 1.
    ASSERT_TRUE(test::waitUntil([&] { return started.load(); }));

    // What still runs past the bound is said, not abandoned silently.
    EXPECT_FALSE(work.close(50ms));
    EXPECT_EQ(work.pending(), 1);
    // Once closed, nothing new starts.
    run([&] { late = true; });
    release = true;
    // A second close() waits again for the same work. It must succeed before the test returns,
    // because the lambda holds references to these locals.
    EXPECT_TRUE(work.close(10s));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(late);
    EXPECT_EQ(work.pending(), 0);
}

TEST(WorkInFlightTest, WorkQueuedBeforeClosingButNotStartedIsDropped)
{
    SerialQueue queue(QStringLiteral("test.work"));
    WorkInFlight work(executorOf(queue));
    const Executor run = work.executor();
    std::atomic<bool> release = false, second = false;
    run([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    run([&] { second = true; });
    // close() blocks this thread, so the release has to come from another one.
    std::thread later([&] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });
    // The first item ends long before the 10 s limit, so lack of time is not what keeps the second
    // from running.
    EXPECT_TRUE(work.close(10s));
    later.join();
    queue.stop();
    EXPECT_FALSE(second);
}
