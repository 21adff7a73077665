/*
 * Shrinks the global thread pool to one worker and occupies it with a sleeping loop until
 * released, so that tests can see what happens when background work gets no thread.
 */
#include "support/BusyPool.h"

#include "base/SerialQueue.h"
#include "support/Waiting.h"

#include <QThreadPool>

#include <thread>

#include <gtest/gtest.h>

namespace tolva::test {

BusyPool::BusyPool()
    : m_workers(QThreadPool::globalInstance()->maxThreadCount()), m_released(std::make_shared<std::atomic<bool>>(false))
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    auto busy = std::make_shared<std::atomic<bool>>(false);
    // The task shares ownership of both flags, so they stay valid after the constructor's locals
    // are gone.
    runInBackground([busy, released = m_released] {
        *busy = true;
        while (!*released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_TRUE(waitUntil([&] { return busy->load(); })) << "the pool's worker never came free";
}

BusyPool::~BusyPool()
{
    // Must come before waitForDone, which would otherwise wait for the occupied worker forever.
    release();
    QThreadPool::globalInstance()->waitForDone();
    QThreadPool::globalInstance()->setMaxThreadCount(m_workers);
}

void BusyPool::release() { *m_released = true; }

} // namespace tolva::test
