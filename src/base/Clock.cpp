/*
 * Implements Clock over the system: monotonic seconds from clock_gettime, UTC from Qt, and delayed
 * calls from a single-shot QTimer held inside the returned object, so destroying that object first
 * drops the call.
 */
#include "base/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <ctime>

namespace tolva {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer(double seconds, std::function<void()> fn)
    {
        m_timer.setSingleShot(true);
        // Coarse timers may fire early by 5 %, which deadlines cannot afford.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        // Rounded up so that a fraction of a millisecond never makes the call early: 0.0015 s
        // becomes 2 ms. Negative delays become 0, and huge ones are capped to fit an int.
        const double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
        m_timer.start(ms > 2e9 ? 2000000000 : static_cast<int>(ms));
    }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock {
public:
    double hostTime() const override { return monotonicSeconds(); }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> after(double seconds, std::function<void()> fn) override
    {
        return std::make_unique<QtTimer>(seconds, std::move(fn));
    }
};

} // namespace

double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace tolva
