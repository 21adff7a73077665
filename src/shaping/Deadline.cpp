#include "shaping/Deadline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tolva {

struct Deadline::State {
    std::function<void()> fn;
    std::atomic<bool> cancelled{false};
};

namespace {

using Steady = std::chrono::steady_clock;

/// One thread serves every deadline of the process, in the order they fall due.
class TimerThread {
public:
    static TimerThread& shared()
    {
        // Never destroyed: deadlines may still be armed while static objects go away.
        static auto* timers = new TimerThread;
        return *timers;
    }

    void add(Steady::time_point due, std::shared_ptr<Deadline::State> state)
    {
        {
            std::lock_guard lock(m_mutex);
            m_due.emplace(due, std::move(state));
        }
        m_changed.notify_one();
    }

private:
    TimerThread()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_due.empty()) {
                m_changed.wait(lock);
                continue;
            }
            const auto first = m_due.begin();
            if (Steady::now() < first->first) {
                m_changed.wait_until(lock, first->first);
                continue;
            }
            auto state = first->second;
            m_due.erase(first);
            lock.unlock();
            if (!state->cancelled.exchange(true) && state->fn)
                state->fn();
            state->fn = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<Steady::time_point, std::shared_ptr<Deadline::State>> m_due;
};

} // namespace

std::shared_ptr<Deadline> Deadline::after(double seconds, std::function<void()> fn)
{
    auto state = std::make_shared<State>();
    state->fn = std::move(fn);
    const auto wait =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
    TimerThread::shared().add(Steady::now() + wait, state);
    return std::make_shared<Deadline>(state);
}

void Deadline::cancel() { m_state->cancelled.store(true); }

bool Deadline::isCancelled() const { return m_state->cancelled.load(); }

} // namespace tolva
