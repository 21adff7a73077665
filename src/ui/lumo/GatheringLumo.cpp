/*
 * Drives the dots of a SphereLayerView by writing arrival, placement, scale and clock into its
 * field, while this widget paints the fading body beneath them. Flights, glides and the fade have
 * separate timers, so a glide can run during a flight, but a new flight replaces the one before it
 * and drops its completion. Progress comes from elapsed time and not from counted ticks, so a late
 * tick lands further along the same path.
 */
#include "ui/lumo/GatheringLumo.h"

#include "settings/Theme.h"
#include "ui/kit/Colors.h"
#include "ui/lumo/SphereLayerView.h"

#include <QEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace tolva {
namespace {

// Integer division makes this 16 ms.
constexpr int frameMs = 1000 / 60;
/// The resting lumo's body: the 40-point box its dots are drawn in, at scale 1.
constexpr double restingSide = 40;

} // namespace

GatheringLumo::GatheringLumo(QWidget* parent) : QWidget(parent), m_light(new SphereLayerView(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without the shell the field composes only the box around its dots, and the body can fade
    // apart from them.
    m_light->field().drawsShell = false;
    m_light->setKind(ParticleField::Kind::rest);
    // Every resting dot waits outside the view until the dots gather.
    m_light->field().arrival = 0;
    for (QTimer* timer : {&m_arriving, &m_settling, &m_fading})
        timer->setInterval(frameMs);
}

// The body fades in 0.6 s and the dots scatter in 0.9 s, so the body is gone before the view is
// deleted. If the view leaves the window first, `done` is not called.
GatheringLumo* GatheringLumo::handOver(QWidget* window, QPointF centre, double clock, std::function<void()> done)
{
    auto* view = new GatheringLumo(window);
    view->setObjectName(QStringLiteral("farewellLumo"));
    view->setGeometry(window->rect());
    // The dots are home, drawn as the docked lumo draws them, and move on from its moment.
    view->m_light->field().arrival.reset();
    view->spread(centre, 1);
    view->startClock(clock);
    view->body(centre, restingSide, fadeSeconds);
    view->show();
    view->raise();
    // deleteLater only queues the deletion, so the view still exists while `done` runs.
    view->scatter(scatterSeconds, [view, done = std::move(done)] {
        view->deleteLater();
        if (done)
            done();
    });
    return view;
}

// The dot layer covers the whole view, so a point in this widget's coordinates is the same point
// for the field.
void GatheringLumo::resizeEvent(QResizeEvent*) { m_light->setGeometry(rect()); }

// A set scale also switches off the field's reaction to the pointer, see ParticleField::advance.
void GatheringLumo::spread(QPointF at, double scale)
{
    m_light->field().drawCentre = VoiceParticles::Point2{at.x(), at.y()};
    m_light->field().drawScale = scale;
    m_light->update();
}

void GatheringLumo::startClock(double clock) { m_light->field().clock = clock; }

void GatheringLumo::gather(double seconds, std::function<void()> done) { fly(0, 1, seconds, std::move(done)); }

void GatheringLumo::scatter(double seconds, std::function<void()> done) { fly(1, 0, seconds, std::move(done)); }

// Moves arrival linearly between 0 (away) and 1 (home). Scattering over 0.9 s, it stands at 1 + (0
// - 1) * 0.5 = 0.5 after 0.45 s.
void GatheringLumo::fly(double from, double to, double seconds, std::function<void()> done)
{
    m_arriving.stop();
    // Drops the earlier flight's callback; otherwise both would write arrival on the same tick.
    m_arriving.disconnect();
    m_light->field().arrival = from;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(&m_arriving, &QTimer::timeout, this, [this, clock, from, to, seconds, done = std::move(done)] {
        const double p = std::min(static_cast<double>(clock->elapsed()) / 1000 / seconds, 1.0);
        m_light->field().arrival = from + (to - from) * p;
        m_light->update();
        if (p < 1)
            return;
        // Stopped before `done` runs, so that `done` can start the next flight on this timer.
        m_arriving.stop();
        // An empty arrival makes the field draw plain resting dots. After a scatter the 0 stays
        // and keeps them away.
        if (to >= 1)
            m_light->field().arrival.reset();
        if (done)
            done();
    });
    m_arriving.start();
}

void GatheringLumo::settle(QPointF to, double scale, double seconds, std::function<void()> done)
{
    ParticleField& field = m_light->field();
    // Starts from where the dots stand now, even in the middle of a glide. If they were not placed
    // before, start and goal are the same and nothing moves.
    const QPointF start = field.drawCentre ? QPointF(field.drawCentre->x, field.drawCentre->y) : to;
    const double startScale = field.drawScale.value_or(scale);
    m_settling.stop();
    m_settling.disconnect();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(&m_settling, &QTimer::timeout, this,
            [this, clock, start, startScale, to, scale, seconds, done = std::move(done)] {
                const double p = std::min(static_cast<double>(clock->elapsed()) / 1000 / seconds, 1.0);
                // Slow at both ends: p = 0.25 gives about 0.15, p = 0.5 gives 0.5.
                const double e = 0.5 - 0.5 * std::cos(std::numbers::pi * p);
                const QPointF at = start + (to - start) * e;
                spread(at, startScale + (scale - startScale) * e);
                if (p < 1)
                    return;
                m_settling.stop();
                if (done)
                    done();
            });
    m_settling.start();
}

void GatheringLumo::body(QPointF at, double side, double fade)
{
    m_bodyAt = at;
    m_bodySide = side;
    m_bodyFade = fade;
    m_fadeClock.start();
    m_fading.disconnect();
    connect(&m_fading, &QTimer::timeout, this, [this] {
        // Asked for before the check, so the last tick still repaints and clears the body at
        // opacity 0.
        update();
        if (static_cast<double>(m_fadeClock.elapsed()) / 1000 >= m_bodyFade)
            m_fading.stop();
    });
    m_fading.start();
    m_light->raise();
    update();
}

void GatheringLumo::paintEvent(QPaintEvent*)
{
    // The clock is invalid until body() has been called, so a view without a body paints nothing
    // here.
    if (m_bodySide <= 0 || !m_fadeClock.isValid())
        return;
    // A fade of 0 counts as finished, which avoids the division and draws nothing.
    const double t = m_bodyFade > 0 ? std::min(static_cast<double>(m_fadeClock.elapsed()) / 1000 / m_bodyFade, 1.0) : 1;
    // Ease out: the body fades quickly at first, then lingers.
    const double opacity = std::pow(1 - t, 2);
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    // Its shadow: black at 0.2, blurred over 8 points, 4 points below the body.
    painter.setPen(Qt::NoPen);
    constexpr int blur = 8;
    // Eight stacked circles, each adding a little black; under the body they add up to about 0.2,
    // and the outermost has alpha 0.
    for (int step = blur; step > 0; --step) {
        const double t = double(step) / blur;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(0.2 * (1 - t) * 2.5 / blur)));
        const double spread = m_bodySide / 2 + step;
        painter.drawEllipse(m_bodyAt + QPointF(0, 4), spread, spread);
    }
    painter.setBrush(qColor(Theme::graphite));
    painter.setPen(QPen(qColor(Theme::hairline), 1));
    // Half the pen's width is taken off, so for a side of 40 the hairline ends at radius 20.
    const double r = m_bodySide / 2 - 0.5;
    painter.drawEllipse(m_bodyAt, r, r);
}

bool GatheringLumo::event(QEvent* event)
{
    // Leaving the window ends every flight without its completion; the dots stop for good. A window that is only
    // hidden or minimised keeps them.
    if (event->type() == QEvent::ParentChange && !parentWidget()) {
        m_arriving.stop();
        m_settling.stop();
        m_fading.stop();
        m_light->setPaused(true);
    }
    return QWidget::event(event);
}

} // namespace tolva
