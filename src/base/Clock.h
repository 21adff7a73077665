#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace tolva {

/// A pending call of a clock; destroying it cancels the call.
class Timer {
public:
    virtual ~Timer() = default;
};

/// Time as the program sees it. Components take a clock from outside, so that tests can run
/// a rule of two minutes in a millisecond.
class Clock {
public:
    virtual ~Clock() = default;

    /// Seconds on the monotonic clock that audio, keys and strokes share (CLOCK_MONOTONIC).
    [[nodiscard]] virtual double hostTime() const = 0;
    /// The wall clock, in UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;
    /// Calls `fn` once after `seconds`, unless the returned timer is destroyed first. Main thread only.
    [[nodiscard]] virtual std::unique_ptr<Timer> after(double seconds, std::function<void()> fn) = 0;

    /// The real clock, with precise timers on the main event loop.
    static Clock& system();
};

/// CLOCK_MONOTONIC in seconds.
[[nodiscard]] double monotonicSeconds();

} // namespace tolva
