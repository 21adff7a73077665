/*
 * Wraps an executor so that work handed to it is counted and can be shut off. A piece accepted
 * while the flag is open raises the pending count and lowers it when its turn is over; close sets
 * the flag, then waits for the count to reach zero. Both sides meet under one mutex in a state the
 * lambdas hold by shared pointer, so a piece whose turn comes after this object is gone still
 * finds it.
 */
#include "dictation/WorkInFlight.h"

#include "base/Log.h"

#include <condition_variable>
#include <mutex>

namespace tolva {

struct WorkInFlight::State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    int pending = 0;
    int dropped = 0;
    bool closed = false;
};

WorkInFlight::WorkInFlight(Executor executor) : m_executor(std::move(executor)), m_state(std::make_shared<State>()) {}

Executor WorkInFlight::executor() const
{
    return [executor = m_executor, state = m_state](std::function<void()> work) {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) {
                ++state->dropped;
                return;
            }
            ++state->pending;
        }
        executor([state, work = std::move(work)] {
            bool open = false;
            {
                std::lock_guard lock(state->mutex);
                // The flag is read again because close may have run while the piece was queued. A
                // piece dropped here still lowers the count below, or the wait in close would run
                // to its timeout.
                open = !state->closed;
                if (!open)
                    ++state->dropped;
            }
            if (open)
                work();
            std::lock_guard lock(state->mutex);
            if (--state->pending == 0)
                state->idle.notify_all();
        });
    };
}

bool WorkInFlight::close(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    m_state->closed = true;
    const bool finished = m_state->idle.wait_for(lock, timeout, [this] { return m_state->pending == 0; });
    if (m_state->dropped > 0 || !finished)
        Log::write(QStringLiteral("dictation: at quit %1 finishing task(s) left undone, %2 still running; their "
                                  "captures are finished at the next launch")
                       .arg(m_state->dropped)
                       .arg(m_state->pending));
    return finished;
}

int WorkInFlight::pending() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->pending;
}

} // namespace tolva
