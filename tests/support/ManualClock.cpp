/*
 * Keeps time as two numbers that only advance() moves, and runs callbacks from inside that call on
 * the caller's thread. The timers sit in a map sorted by deadline, shared with the handles that
 * after() returns; dropping a handle cancels its timer.
 */
#include "support/ManualClock.h"

namespace tolva::test {
namespace {

using Timers = std::map<std::pair<double, uint64_t>, std::function<void()>>;

class ManualTimer final : public Timer {
public:
    ManualTimer(std::weak_ptr<Timers> timers, std::pair<double, uint64_t> key) : m_timers(std::move(timers)), m_key(key)
    {
    }
    ~ManualTimer() override
    {
        // The weak pointer lets a handle outlive its clock. Erasing the key of a timer that has
        // already fired does nothing.
        if (auto timers = m_timers.lock())
            timers->erase(m_key);
    }

private:
    std::weak_ptr<Timers> m_timers;
    std::pair<double, uint64_t> m_key;
};

} // namespace

ManualClock::ManualClock(double hostStart, QDateTime wallStart)
    : m_host(hostStart), m_wall(std::move(wallStart)), m_timers(std::make_shared<Timers>())
{
}

std::unique_ptr<Timer> ManualClock::after(double seconds, std::function<void()> fn)
{
    // A negative delay is due now, but still waits for the next advance(). The rising number keeps
    // equal deadlines apart and fires them in the order they were set.
    const std::pair<double, uint64_t> key{m_host + std::max(0.0, seconds), m_next++};
    m_timers->emplace(key, std::move(fn));
    return std::make_unique<ManualTimer>(m_timers, key);
}

void ManualClock::advance(double seconds)
{
    const double target = m_host + seconds;
    for (;;) {
        auto it = m_timers->begin();
        if (it == m_timers->end() || it->first.first > target)
            break;
        const double deadline = it->first.first;
        // The entry leaves the map before its callback runs, because the callback may set or
        // cancel timers. The loop then looks at the start of the map afresh: from 1000,
        // advance(10) fires a timer due at 1002, and if that sets one for 3 seconds later, it
        // fires too, at 1005, before the clock settles on 1010.
        auto fn = std::move(it->second);
        m_timers->erase(it);
        // The wall clock moves first, since the step is measured from the old m_host.
        m_wall = m_wall.addMSecs(static_cast<qint64>((deadline - m_host) * 1000.0));
        m_host = deadline;
        fn();
    }
    m_wall = m_wall.addMSecs(static_cast<qint64>((target - m_host) * 1000.0));
    m_host = target;
}

} // namespace tolva::test
