#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace tolva {

/// Turns the bursty microphone levels into a steady value for display, sampled 60 times a second: a louder
/// level shows at once, a quieter one is approached exponentially, a stalled microphone drains to zero.
class PaletteMeter : public QObject {
    Q_OBJECT
public:
    /// `release` is the time constant of the fall, in seconds; the lumo and the sound check both fall at 0.16.
    explicit PaletteMeter(float release = 0.16f);

    std::function<void(float)> onLevel;

    void push(float level);
    void resetSignal();
    void start();
    void stop();
    [[nodiscard]] bool running() const { return m_timer.isActive(); }
    [[nodiscard]] float displayed() const { return m_displayed; }

    /// One sample at `now` seconds on any steady clock; the timer calls it with its own clock.
    void tick(double now);
    /// Records a buffer at `now` seconds; `push` calls it with the timer's clock.
    void push(float level, double now);

private:
    [[nodiscard]] double now() const;

    float m_tau;
    std::optional<float> m_pending;
    float m_target = 0;
    float m_displayed = 0;
    std::optional<double> m_lastTick;
    std::optional<double> m_lastBuffer;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace tolva
