/*
 * Runs a particle field from a timer and gets its frames on screen by one of two routes. Each tick
 * advances the field, then tries to compose a resting frame over a cached base and hand it
 * straight to the window; when that is refused, a repaint draws the field instead. Setters that
 * affect the ticker change their flag first and then go through restartTicker(), the one place
 * that starts the timer and checks sleep, pause and visibility together.
 */
#include "ui/lumo/SphereLayerView.h"

#include "base/Log.h"
#include "platform/WindowPixels.h"

#include <QCursor>
#include <QPainter>
#include <QWindow>
#include <QtMath>

#include <cmath>
#include <cstring>

namespace tolva {
namespace {

// Rounded to whole milliseconds, as the timer counts them: a rate of 60 gives 17 and 30 gives 33.
// The rate must not be zero.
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
    // Only the entry into the sweep marks its start, so setting the same kind again leaves a
    // running sweep where it is.
    if (kind == ParticleField::Kind::process && m_field.kind != ParticleField::Kind::process)
        m_field.sweepStart = m_field.clock;
    m_field.kind = kind;
    // The level is cleared with every call, so a caller that wants one sets it after setKind().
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
    // With no last tick the next gap counts as zero, so the time spent stopped is neither played
    // through nor logged as a stall.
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
            // The field works in units of a fortieth of the view's height: in a view 80 high a
            // unit is 2, and x = 30 becomes 15.
            const double unit = height() / 40.0;
            pointer.inside = true;
            pointer.at = {at.x() / unit, at.y() / unit};
        }
    }
    m_field.advance(gap, pointer);
    if (m_field.kind != ParticleField::Kind::chooser && !putFrame())
        update();
    // The rate can change as the field advances. Comparing rounded intervals restarts the timer
    // only when the change shows in milliseconds.
    if (m_timer.interval() != intervalFor(m_field.tickRate()))
        restartTicker();
}

void SphereLayerView::showFramesDirectly(WindowPixels* pixels, Backdrop backdrop)
{
    // The pointer is kept and used by later ticks, so it must stay valid until another call
    // replaces it.
    m_pixels = pixels;
    m_backdrop = std::move(backdrop);
    m_base = QImage();
}

bool SphereLayerView::coveredBySibling() const
{
    // The chooser's row lies over the view while it fades; whatever is drawn above it belongs to the repaint.
    const QWidget* parent = parentWidget();
    if (!parent)
        return false;
    // Stacking order is not looked at: a visible sibling beneath the view counts too, which only
    // sends the frame through the repaint.
    for (const QObject* child : parent->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget && widget != this && widget->isVisible() && widget->geometry().intersects(geometry()))
            return true;
    }
    return false;
}

bool SphereLayerView::putFrame()
{
    if (!m_pixels || !m_backdrop || m_field.kind != ParticleField::Kind::rest || !m_field.drawsShell || !isVisible())
        return false;
    const QWindow* handle = window()->windowHandle();
    if (!handle || !handle->isExposed() || coveredBySibling())
        return false;
    const double dpr = devicePixelRatioF();
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    const quintptr id = window()->winId();
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    // The base depends on size, scale, place and window; a change in one of them makes the copy
    // stale and it is built again.
    if (m_base.isNull() || m_base.size() != pixels || m_base.devicePixelRatio() != dpr || m_baseOrigin != origin ||
        m_baseWindow != id) {
        m_base = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_base.setDevicePixelRatio(dpr);
        m_base.fill(Qt::transparent);
        m_baseOrigin = origin;
        m_baseWindow = id;
        QPainter painter(&m_base);
        // The callback may leave the painter with another transform or clip; restoring keeps that
        // from the body drawn next.
        painter.save();
        m_backdropKnown = m_backdrop(painter);
        painter.restore();
        painter.drawImage(QPointF(0, 0), ParticleField::bodyLayer(size(), dpr));
    }
    // The callback's answer is kept with the base, so after a refusal it is not asked again until
    // the base is rebuilt.
    if (!m_backdropKnown)
        return false;
    if (m_frame.size() != m_base.size())
        m_frame = QImage(m_base.size(), QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(dpr);
    // Equal size and format give equal line lengths, so one block copy is enough. The dots go on
    // the copy because stamping them on the base would leave trails.
    std::memcpy(m_frame.bits(), m_base.constBits(), static_cast<size_t>(m_base.sizeInBytes()));
    m_field.stampDots(m_frame, size());
    return m_pixels->put(id, QPoint(qRound(origin.x() * dpr), qRound(origin.y() * dpr)), m_frame);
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
