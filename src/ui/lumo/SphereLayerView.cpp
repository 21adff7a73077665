#include "ui/lumo/SphereLayerView.h"

#include "base/Log.h"

#include <QCursor>
#include <QPainter>

#include <cmath>

namespace tolva {
namespace {

int intervalFor(int rate) { return static_cast<int>(std::lround(1000.0 / rate)); }

} // namespace

SphereLayerView::SphereLayerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SphereLayerView::tick);
    m_since.start();
}

void SphereLayerView::setKind(ParticleField::Kind kind)
{
    if (kind == ParticleField::Kind::process && m_field.kind != ParticleField::Kind::process)
        m_field.sweepStart = m_field.clock;
    m_field.kind = kind;
    m_field.level = 0;
    update();
    restartTicker();
}

void SphereLayerView::setGrainAlpha(double alpha)
{
    if (alpha == m_field.grainAlpha)
        return;
    m_field.grainAlpha = alpha;
    update();
}

void SphereLayerView::setPaused(bool paused)
{
    m_paused = paused;
    restartTicker();
}

void SphereLayerView::screensSlept()
{
    m_displayAsleep = true;
    m_timer.stop();
}

void SphereLayerView::screensWoke()
{
    m_displayAsleep = false;
    restartTicker();
}

void SphereLayerView::restartTicker()
{
    m_timer.stop();
    if (m_displayAsleep || m_paused || !isVisible())
        return;
    m_lastTick.reset();
    m_timer.start(intervalFor(m_field.tickRate()));
}

void SphereLayerView::tick()
{
    const qint64 now = m_since.nsecsElapsed();
    const double gap = m_lastTick ? static_cast<double>(now - *m_lastTick) / 1e9 : 0;
    if (m_watchesMainThread && gap > 1 && window()->isVisible())
        Log::write(QStringLiteral("sphere: main thread stalled %1ms").arg(QString::number(std::round(gap * 1000))));
    m_lastTick = now;

    // Asking the display server where the pointer is costs a round trip each tick. The view takes no pointer
    // events itself, but its parent hears the pointer come and go, and only a pointer over it pushes the dots.
    const QWidget* hears = parentWidget() ? parentWidget() : this;
    ParticleField::Pointer pointer;
    if (m_field.kind == ParticleField::Kind::rest && !m_field.drawScale && height() > 0 && hears->underMouse()) {
        const QPoint at = mapFromGlobal(QCursor::pos());
        if (window()->isVisible() && rect().contains(at)) {
            const double unit = height() / 40.0;
            pointer.inside = true;
            pointer.at = {at.x() / unit, at.y() / unit};
        }
    }
    m_field.advance(gap, pointer);
    if (m_field.kind != ParticleField::Kind::chooser)
        update();
    if (m_timer.interval() != intervalFor(m_field.tickRate()))
        restartTicker();
}

void SphereLayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_field.paint(painter, size());
}

void SphereLayerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restartTicker();
}

void SphereLayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace tolva
