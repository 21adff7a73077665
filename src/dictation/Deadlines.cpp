/*
 * Stores each clock timer under a fresh key, and on firing posts its erasure to the main executor
 * before running the callback.
 */
#include "dictation/Deadlines.h"

namespace tolva {

Deadlines::Deadlines(Clock& clock, Executor main) : m_clock(clock), m_main(std::move(main)) {}

void Deadlines::after(double seconds, std::function<void()> fn)
{
    const uint64_t key = m_next++;
    m_timers[key] = m_clock.after(seconds, m_life.guard([this, key, fn = std::move(fn)]() mutable {
        m_main(m_life.guard([this, key] { m_timers.erase(key); }));
        fn();
    }));
}

} // namespace tolva
