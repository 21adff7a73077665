#pragma once

#include "base/Clock.h"
#include "base/Lifetime.h"
#include "base/SerialQueue.h"

#include <map>
#include <memory>

namespace tolva {

/// One-shot calls of a clock that are kept until they fire, and cancelled when their owner goes.
/// A fired timer is let go of afterwards, on the main executor, never from inside its own call.
class Deadlines {
public:
    Deadlines(Clock& clock, Executor main);
    Deadlines(const Deadlines&) = delete;
    Deadlines& operator=(const Deadlines&) = delete;

    void after(double seconds, std::function<void()> fn);

private:
    Clock& m_clock;
    Executor m_main;
    std::map<uint64_t, std::unique_ptr<Timer>> m_timers;
    uint64_t m_next = 0;
    Lifetime m_life;
};

} // namespace tolva
