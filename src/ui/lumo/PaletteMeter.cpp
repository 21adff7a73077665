/*
 * Keeps the loudest level pushed between two ticks and turns it into the value handed to onLevel.
 * Times given to push and tick must come from one clock, since their difference decides when the
 * signal has stalled.
 */
#include "ui/lumo/PaletteMeter.h"

#include <algorithm>
#include <cmath>

namespace tolva {

PaletteMeter::PaletteMeter(float release) : m_tau(release)
{
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / 60);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(now()); });
}

double PaletteMeter::now() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e9; }

void PaletteMeter::push(float level) { push(level, now()); }

void PaletteMeter::push(float level, double at)
{
    m_lastBuffer = at;
    m_pending = std::max(m_pending.value_or(0.0f), level);
}

void PaletteMeter::resetSignal()
{
    m_lastBuffer.reset();
    m_pending.reset();
    m_target = 0;
}

void PaletteMeter::start()
{
    stop();
    m_timer.start();
}

void PaletteMeter::stop()
{
    m_timer.stop();
    m_target = 0;
    m_displayed = 0;
    m_pending.reset();
    m_lastTick.reset();
    m_lastBuffer.reset();
    if (onLevel)
        onLevel(0);
}

void PaletteMeter::tick(double at)
{
    // The first tick after a start has no predecessor and gets dt = 0.
    const double dt = at - m_lastTick.value_or(at);
    m_lastTick = at;
    if (m_pending) {
        m_target = *m_pending;
        m_pending.reset();
    }
    // Without a buffer for over 0.5 s the last level no longer holds.
    if (m_lastBuffer && at - *m_lastBuffer > 0.5)
        m_target = 0;
    float shown = m_displayed;
    if (m_target >= shown)
        shown = m_target;
    else
        shown += (m_target - shown) * (1.0f - std::exp(static_cast<float>(-dt) / m_tau));
    // The exponential fall would not reach zero by itself.
    if (shown < 0.02f)
        shown = 0;
    m_displayed = shown;
    if (onLevel)
        onLevel(shown);
}

} // namespace tolva
