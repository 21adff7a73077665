/*
 * Animates a grey ring that closes in on a point, from 240 wide down to 56, while its outline
 * gives way to a filled disc, and then fades out its window. `show` sets the first look and starts
 * the timer; each tick takes the look from `closingFrame`, hands it to the panel and moves the
 * phase from closing to fading to idle. Looks follow from the time elapsed, not from the number of
 * ticks, so late ticks skip ahead instead of slowing the motion. Without translucency the window
 * itself is cut to a ring and hidden as soon as it has closed.
 */
#include "ui/lumo/FindRing.h"

#include "ui/kit/PalettePanel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolva {
namespace {

const QColor grey(138, 138, 138);

/// The ring's own panel, which paints the current look.
class RingPanel : public PalettePanel {
public:
    explicit RingPanel(PanelSurface surface) : PalettePanel(surface, Pointer::passesClicks)
    {
        resize(FindRing::side, FindRing::side);
    }
    FindRing::Look look;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        const double r = look.diameter / 2;
        if (!translucent()) {
            // Cut to the ring's outline (no alpha without a compositor): the grey fills the cut.
            painter.fillRect(rect(), grey);
            return;
        }
        // An opacity this low is about one step of an 8-bit alpha channel, so the drawing is
        // skipped.
        if (look.fill > 0.004) {
            QColor c = grey;
            c.setAlphaF(static_cast<float>(look.fill));
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(centre, r, r);
        }
        if (look.stroke > 0.004) {
            QColor c = grey;
            c.setAlphaF(static_cast<float>(look.stroke));
            painter.setPen(QPen(c, 2));
            painter.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so a radius smaller by 1 keeps the outer
            // edge at the look's diameter.
            painter.drawEllipse(centre, r - 1, r - 1);
        }
    }
};

/// Without a compositing manager nothing can be faint, so the panel is cut to the closing ring's outline alone,
/// which would otherwise stand on a black square; the faint disc and the fade are left out.
void reshape(RingPanel& panel)
{
    // A translucent panel needs no cutting. Otherwise call this after each change of the look,
    // because the window's outline does not follow by itself.
    if (panel.translucent())
        return;
    const int d = static_cast<int>(std::ceil(panel.look.diameter));
    const int c = FindRing::side / 2;
    const QRegion outer(c - d / 2, c - d / 2, d, d, QRegion::Ellipse);
    const QRegion inner(c - d / 2 + 2, c - d / 2 + 2, d - 4, d - 4, QRegion::Ellipse);
    panel.setShape(outer.subtracted(inner));
}

} // namespace

// The ease-out curve of CSS, a cubic Bézier with control points (0, 0) and (0.58, 1). Its x rises
// steadily with the parameter, so 24 halvings find the parameter for `p`, and y is read there. An
// input of 0.5 gives about 0.68: the ring closes fast and settles slowly.
double FindRing::easeOut(double p)
{
    double lo = 0, hi = 1;
    for (int i = 0; i < 24; ++i) {
        const double m = (lo + hi) / 2;
        const double x = 3 * 0.58 * m * m * (1 - m) + m * m * m;
        if (x < p)
            lo = m;
        else
            hi = m;
    }
    const double m = (lo + hi) / 2;
    return 3 * m * m * (1 - m) + m * m * m;
}

FindRing::Frame FindRing::closingFrame(double t, Motion motion)
{
    // Reduced motion leaves size and fill alone and only raises the window's opacity, over a
    // quarter of a second.
    if (motion == Motion::reduced) {
        const double p = std::min(4 * t, 1.0);
        return {Look{56, 0, 0.3}, p, p >= 1};
    }
    // Time is in seconds, so closing takes half a second. The two halves meet at p = 0.5, with
    // stroke 0.7 and fill 0.08; at the end the stroke is 0, the fill 0.3 and the diameter 56, the
    // same look that reduced motion shows.
    const double p = std::clamp(2 * t, 0.0, 1.0);
    Look look;
    look.stroke = p < 0.5 ? 0.5 + 0.4 * p : 0.7 * (1 - 2 * (p - 0.5));
    look.fill = p < 0.5 ? 0.16 * p : 0.08 + 0.44 * (p - 0.5);
    look.diameter = 240 - 184 * easeOut(p);
    return {look, 1, p >= 1};
}

FindRing::FindRing(PanelSurface surface) : m_panel(std::make_unique<RingPanel>(surface))
{
    // The clock is started once and keeps running; each phase notes its own start time in
    // `m_start`.
    m_clock.start();
    m_timer.setInterval(1000 / 60);
    QObject::connect(&m_timer, &QTimer::timeout, m_panel.get(), [this] { tick(); });
}

FindRing::~FindRing() = default;

void FindRing::show(QPointF centre, Motion motion)
{
    m_motion = motion;
    moveTo(centre);
    // The cast holds because the constructor puts a RingPanel in `m_panel`.
    auto* panel = static_cast<RingPanel*>(m_panel.get());
    // Look, opacity and outline are set before the panel is shown, so the last frame of an earlier
    // run does not flash up. They match the closing frame at time 0.
    panel->look = motion == Motion::reduced ? Look{56, 0, 0.3} : Look{240, 0.5, 0};
    panel->setWindowOpacity(motion == Motion::reduced ? 0 : 1);
    reshape(*panel);
    // Above the other windows; the lumo raises its own panel over the ring right after.
    panel->show();
    panel->raise();
    // Calling `show` during a run starts the closing again from here; the timer, if active, simply
    // carries on.
    m_phase = Phase::closing;
    m_start = static_cast<double>(m_clock.elapsed()) / 1000;
    if (!m_timer.isActive())
        m_timer.start();
}

void FindRing::moveTo(QPointF centre)
{
    m_panel->move(static_cast<int>(std::round(centre.x() - side / 2.0)),
                  static_cast<int>(std::round(centre.y() - side / 2.0)));
}

void FindRing::stop()
{
    m_timer.stop();
    m_phase = Phase::idle;
    m_panel->hide();
}

void FindRing::tick()
{
    const double now = static_cast<double>(m_clock.elapsed()) / 1000;
    auto* panel = static_cast<RingPanel*>(m_panel.get());
    switch (m_phase) {
    case Phase::idle: m_timer.stop(); return;
    case Phase::closing: {
        const Frame frame = closingFrame(now - m_start, m_motion);
        panel->look = frame.look;
        panel->setWindowOpacity(frame.opacity);
        reshape(*panel);
        panel->update();
        // Without translucency there is nothing to fade, so the run ends here and must not enter
        // the fading phase.
        if (frame.done && !panel->translucent()) {
            stop();
            return;
        }
        if (frame.done) {
            panel->look = Look{};
            panel->setWindowOpacity(1);
            reshape(*panel);
            m_phase = Phase::fading;
            m_fadeFrom = 1;
            m_start = now;
        }
        return;
    }
    case Phase::fading: {
        // A straight fade over 0.4 seconds: 0.1 seconds in, f is 0.25 and the opacity 0.75.
        // Capping f at 1 keeps a late tick from giving a negative opacity.
        const double f = std::min((now - m_start) / 0.4, 1.0);
        panel->setWindowOpacity((1 - f) * m_fadeFrom);
        if (f >= 1)
            stop();
        return;
    }
    }
}

} // namespace tolva
