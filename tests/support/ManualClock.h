#pragma once

#include "base/Clock.h"

#include <map>
#include <memory>

namespace tolva::test {

/// A clock that moves only when the test says so: a rule of two minutes runs in a millisecond.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double hostStart = 1000.0,
                         QDateTime wallStart = QDateTime::fromSecsSinceEpoch(1741338902, Qt::UTC));

    [[nodiscard]] double hostTime() const override { return m_host; }
    [[nodiscard]] QDateTime now() const override { return m_wall; }
    [[nodiscard]] std::unique_ptr<Timer> after(double seconds, std::function<void()> fn) override;

    /// Moves time on by `seconds`, firing every timer that falls due, in order of its deadline.
    void advance(double seconds);
    [[nodiscard]] size_t pendingTimers() const { return m_timers->size(); }

private:
    struct Entry {
        double deadline;
        std::function<void()> fn;
    };
    double m_host;
    QDateTime m_wall;
    uint64_t m_next = 0;
    std::shared_ptr<std::map<std::pair<double, uint64_t>, std::function<void()>>> m_timers;
};

} // namespace tolva::test
