#include "dictation/Deadlines.h"

namespace tolva {

Deadlines::Deadlines(Clock& clock, Executor main) : m_clock(clock), m_main(std::move(main)) {}

void Deadlines::after(double seconds, std::function<void()> fn)
{
    const uint64_t key = m_next++;
    std::weak_ptr<int> life = m_life;
    m_timers[key] = m_clock.after(seconds, [this, life, key, fn = std::move(fn)] {
        if (life.expired())
            return;
        m_main([this, life, key] {
            if (!life.expired())
                m_timers.erase(key);
        });
        fn();
    });
}

} // namespace tolva
