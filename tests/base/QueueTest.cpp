/*
 * Checks serial queues, the process-wide stop at quit, and the promises, tasks and cancel tokens
 * that carry results between threads. A queue runs its tasks one at a time in the order given, so
 * an empty sync serves as a barrier: once it returns, what was queued before it has run and its
 * plain variables can be read. The quit tests report through the exit code of a child process,
 * where 0 means that the conditions held.
 */
#include "base/SerialQueue.h"
#include "base/Task.h"

#include "support/Waiting.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

using namespace tolva;

TEST(SerialQueue, RunsTasksOneAtATimeInOrder)
{
    SerialQueue queue("test.order");
    std::vector<int> seen;
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            // A count other than zero on entry means that another task is still between its two
            // counter steps. The flag and the vector need no lock as long as the queue keeps tasks
            // apart.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            seen.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.sync([] {});
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsInPlace)
{
    SerialQueue queue("test.reentry");
    bool inner = false;
    // The inner call comes from the queue's own thread. If it were queued and waited for, it would
    // wait for the outer task, which cannot end before it, and the test would hang.
    queue.sync([&] { queue.sync([&] { inner = queue.isCurrent(); }); });
    EXPECT_TRUE(inner);
}

// Callers on many threads at once, each returning while the queue may still be signalling the others.
TEST(SerialQueue, SyncFromManyThreadsReturnsAfterItsTaskRan)
{
    SerialQueue queue("test.sync");
    int count = 0; // only the queue touches it
    std::vector<std::thread> callers;
    std::atomic<int> early{0};
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                bool ran = false;
                // The task writes to a local variable of the calling loop. If sync returned early,
                // the check below would count it, and the task could later write to a variable
                // that is gone.
                queue.sync([&] {
                    ++count;
                    ran = true;
                });
                if (!ran)
                    ++early;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    queue.sync([] {});
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(count, 8 * 200);
}

TEST(SerialQueue, StopRunsWhatWasQueued)
{
    auto queue = std::make_unique<SerialQueue>("test.stop");
    std::atomic<int> count{0};
    for (int i = 0; i < 10; ++i)
        queue->async([&] {
            // The short sleep keeps tasks waiting in the queue when stop is called, so the count
            // of 10 shows that they were run and not dropped.
            QThread::msleep(1);
            ++count;
        });
    queue->stop();
    EXPECT_EQ(count.load(), 10);
    queue->async([&] { ++count; }); // after the stop it runs in place
    EXPECT_EQ(count.load(), 11);
}

// Stopping every queue is for the whole process, so each case runs in a child process of its own.
TEST(SerialQueueQuit, StopAllFinishesWhatWritesAndLeavesWhatOnlyReads)
{
    // In this style the child starts the test program afresh and runs this test up to the
    // statement, instead of going on from a bare fork, which would copy none of the other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A model that is still loading: it would be waited for until it is in. The bound only ends the
            // child when stopAll() wrongly waits.
            std::promise<void> loaded;
            const std::shared_future<void> load = loaded.get_future().share();
            auto* reading = new SerialQueue("test.reading"); // its thread is still busy when the child ends
            reading->leaveAtQuit();
            reading->async([load] { load.wait_for(std::chrono::seconds(30)); });
            runReadingInBackground([load] { load.wait_for(std::chrono::seconds(30)); });
            SerialQueue writing("test.writing");
            std::atomic<int> written{0};
            for (int i = 0; i < 5; ++i)
                writing.async([&] {
                    // Five sleeps of 10 ms leave work pending when stopAll starts, so all five
                    // count only if it waits for this queue. It must still return false, because
                    // the reading queue is left busy.
                    QThread::msleep(10);
                    ++written;
                });
            const bool allEnded = SerialQueue::stopAll();
            std::_Exit(!allEnded && written == 5 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SerialQueueQuit, StopAllWaitsForWorkOnThreadsOfItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Work that waits on a thread of its own hands the rest to the shared pool as it ends.
            std::atomic<int> written{0};
            runOnOwnThread([&] {
                QThread::msleep(50);
                ++written;
                // This second piece is handed over about 50 ms in, when stopAll is normally
                // already waiting. A stop that looked at the shared pool once at the start would
                // miss it and leave the count at 1.
                runInBackground([&] {
                    QThread::msleep(50);
                    ++written;
                });
            });
            (void)SerialQueue::stopAll();
            std::_Exit(written == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SerialQueueQuit, StopAllStopsAnIdleQueueThatMayBeLeft)
{
    // Permission to be left matters only for a busy queue. An idle one is really stopped, which
    // shows in a later task running at once on the caller's thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SerialQueue idle("test.idle");
            idle.leaveAtQuit();
            const bool allEnded = SerialQueue::stopAll();
            bool inPlace = false;
            const auto caller = std::this_thread::get_id();
            idle.async([&] { inPlace = std::this_thread::get_id() == caller; });
            std::_Exit(allEnded && inPlace ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Task, ThenRunsOnTheNamedExecutorOnceTheValueArrives)
{
    SerialQueue queue("test.task");
    Promise<int> promise;
    std::atomic<bool> onQueue{false};
    std::atomic<int> value{0};
    // The continuation is attached before there is a value, so it is the resolve that sends it to
    // the queue.
    promise.task().then(executorOf(queue), [&](const int& v) {
        onQueue = queue.isCurrent();
        value = v;
    });
    EXPECT_TRUE(promise.resolve(5));
    // A promise settles once: the second resolve returns false and the 5 stays.
    EXPECT_FALSE(promise.resolve(6));
    queue.sync([] {});
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(value.load(), 5);
}

TEST(Task, FirstOfDoesNotWaitForTheLoser)
{
    SerialQueue slow("test.slow");
    std::atomic<bool> release{false};
    auto loser = runTask<int>(executorOf(slow), [&] {
        // The loser holds its queue until it is released, so the race can only be decided by the
        // other task.
        while (!release)
            QThread::msleep(1);
        return 1;
    });
    Promise<int> fast;
    auto race = firstOf<int>({loser, fast.task()});
    fast.resolve(2);
    const auto winner = race.wait(std::chrono::milliseconds(100));
    ASSERT_TRUE(winner);
    EXPECT_EQ(*winner, 2);
    EXPECT_FALSE(loser.isReady());
    release = true;
    EXPECT_EQ(loser.wait(std::chrono::seconds(5)), 1);
    // The loser has finished with 1 by now, yet the race keeps 2. A zero timeout is enough because
    // the result is already there.
    EXPECT_EQ(race.wait(std::chrono::milliseconds(0)), 2);
}

TEST(Task, MainExecutorDeliversOnTheMainThread)
{
    Promise<int> promise;
    bool onMain = false;
    bool done = false;
    promise.task().then(mainExecutor(), [&](const int&) {
        onMain = isMainThread();
        done = true;
    });
    std::thread([promise] { promise.resolve(1); }).join();
    // The continuation needs the main thread, which is this one, so the wait has to let it run
    // instead of blocking. Both flags are plain because they are set and read on the same thread.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(onMain);
}

TEST(CancelToken, CopiesShareTheRequest)
{
    CancelToken token;
    CancelToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
}
