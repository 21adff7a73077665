#pragma once

#include <atomic>
#include <memory>

namespace tolva::test {

/// The shared pool of background threads as a machine with one processor has it: one worker, busy until this
/// goes. Work that needs a free worker of the pool does not run meanwhile.
class BusyPool {
public:
    BusyPool();
    ~BusyPool();
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

    /// Lets the worker go, so that what waits for it runs.
    void release();

private:
    int m_workers;
    std::shared_ptr<std::atomic<bool>> m_released;
};

} // namespace tolva::test
