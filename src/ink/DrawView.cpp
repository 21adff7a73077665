/*
 * Turns pen positions into smoothed ink: each new point is eased towards the pen and given a
 * pressure from its speed, and the stroke is rebuilt as a curve cut into segments of varying
 * width. A finished stroke joins the list that a timer fades and empties, and is copied to the
 * annotation log while a capture records. Points stay y up and are flipped when bounds are
 * computed or ink is painted. Changes of ink gather the rectangles they affect and repaint only
 * these; in a shaped view, touch also recuts the shape there.
 */
#include "ink/DrawView.h"

#include "ink/AnnotationLog.h"
#include "records/SessionManifest.h"
#include "settings/Settings.h"

#include <QBitmap>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolva {

std::function<double()> DrawView::clockShift = [] { return 0.0; };
std::function<std::pair<QString, QString>(const std::vector<Point>&)> DrawView::nameUnder;

namespace {

// Counted after the hold: with a hold of 3 s, a stroke is gone 4.2 s after its birth.
constexpr double fadeSeconds = 1.2;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QColor qcolor(const Rgba& c, double alpha)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(std::clamp(alpha, 0.0, 1.0)));
}

// The line is almost a point; the round caps of the pen make it a disc.
std::vector<DrawView::Segment> dot(QPointF p, double width) { return {{p, p + QPointF(0.01, 0), 0.9 * width}}; }

} // namespace

DrawView::DrawView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Pen positions arrive through beginStroke, extendStroke and endStroke, not through mouse
    // events of this widget.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_fadeTimer.setInterval(1000 / 30);
    connect(&m_fadeTimer, &QTimer::timeout, this, &DrawView::fadeTick);
}

// Runs a Catmull-Rom curve through the points, samples it, drops samples that lie too close
// together and joins the rest.
std::vector<DrawView::Segment> DrawView::segments(const std::vector<QPointF>& points,
                                                  const std::vector<double>& pressures, double w)
{
    const size_t n = points.size();
    if (n == 0)
        return {};
    if (n <= 2)
        return dot(points.back(), w);
    // A point without a pressure counts as 0.9, the value that start gives the first point.
    auto pressure = [&](size_t i) { return i < pressures.size() ? pressures[i] : 0.9; };
    std::vector<std::pair<QPointF, double>> samples;
    for (size_t i = 0; i + 1 < n; ++i) {
        // The end points stand in for missing neighbours: with 4 points, the first span uses
        // points 0, 0, 1, 2 and the last one 1, 2, 3, 3.
        const QPointF p0 = points[i == 0 ? 0 : i - 1], p1 = points[i], p2 = points[i + 1],
                      p3 = points[std::min(i + 2, n - 1)];
        // One sample for every 2 units of distance, within 2 to 16: points 20 apart give 10
        // samples, 3 apart give 2, and 100 apart give 16.
        const int k = std::clamp(int(distance(p1, p2) * 0.5), 2, 16);
        for (int j = 0; j < k; ++j) {
            const double t = double(j) / k, t2 = t * t, t3 = t2 * t;
            const QPointF s = 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                     (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
            const double pr = pressure(i) + t * (pressure(i + 1) - pressure(i));
            // The second value is a radius. At width 8 and pressure 0.9 it is 3.7, which makes a
            // segment 7.4 wide.
            samples.push_back({s, (pr * 0.75 + 0.25) * w * 0.5});
        }
    }
    // Each span stops short of its end, where the next one begins, so the last point has to be
    // added here.
    samples.push_back({points.back(), (pressure(n - 1) * 0.75 + 0.25) * w * 0.5});
    std::vector<std::pair<QPointF, double>> kept;
    for (const auto& s : samples)
        if (kept.empty() || distance(kept.back().first, s.first) >= 0.5)
            kept.push_back(s);
    // No sample lay 0.5 or more from the first one, so there is no line to draw.
    if (kept.size() < 2)
        return dot(points.front(), w);
    std::vector<Segment> out;
    for (size_t m = 0; m + 1 < kept.size(); ++m)
        out.push_back({kept[m].first, kept[m + 1].first, std::max(2 * kept[m + 1].second, 0.5)});
    return out;
}

// The pad is half the pen's width plus a margin for soft edges, which would otherwise stay behind
// after a repaint. In a view 100 high, a segment from (10, 10) to (20, 10) of width 4 covers x 6
// to 24 and y 86 to 94. No segments give an empty rectangle, which touch ignores.
QRect DrawView::boundsOf(const std::vector<Segment>& segs) const
{
    QRectF r;
    for (const Segment& s : segs) {
        const double pad = s.width / 2 + 2;
        const QPointF a(s.from.x(), height() - s.from.y()), b(s.to.x(), height() - s.to.y());
        r |= QRectF(QPointF(std::min(a.x(), b.x()) - pad, std::min(a.y(), b.y()) - pad),
                    QPointF(std::max(a.x(), b.x()) + pad, std::max(a.y(), b.y()) + pad));
    }
    return r.toAlignedRect();
}

// The strokes must already be in their new state: a shaped view is rendered at once to learn which
// pixels hold ink.
void DrawView::touch(const QRect& dirty)
{
    if (dirty.isEmpty())
        return;
    if (m_shaped) {
        // The shape follows the ink only where it changed: the rest of the old shape stays as it was.
        QImage image(dirty.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(-dirty.topLeft());
            render(&painter, dirty.topLeft(), QRegion(dirty), RenderFlags());
        }
        QRegion inked;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            int run = -1;
            // Goes one step past the last pixel, so that a run reaching the right edge is closed
            // too.
            for (int x = 0; x <= image.width(); ++x) {
                // A shape has no partial coverage, so a pixel counts as ink from about half
                // opacity. A fading stroke therefore leaves the shape before it leaves the list.
                const bool on = x < image.width() && qAlpha(line[x]) >= 128;
                if (on && run < 0)
                    run = x;
                else if (!on && run >= 0) {
                    inked += QRect(dirty.x() + run, dirty.y() + y, x - run, 1);
                    run = -1;
                }
            }
        }
        m_shape = m_shape.subtracted(QRegion(dirty)).united(inked);
        Q_EMIT inkChanged();
    }
    update(dirty);
}

void DrawView::setShaped(bool shaped)
{
    m_shaped = shaped;
    m_shape = {};
}

void DrawView::beginStroke(Point screen) { start(toView(screen)); }
void DrawView::extendStroke(Point screen) { extend(toView(screen)); }
void DrawView::endStroke() { finish(); }

void DrawView::start(QPointF p)
{
    // Covers a stroke that was begun but never finished, so that its ink is painted away.
    const QRect old = boundsOf(m_current);
    m_strokeStartHost = AnnotationLog::now();
    m_points = {p};
    m_pressures = {0.9};
    m_current = segments(m_points, m_pressures, Settings::penWidth());
    m_drawing = true;
    touch(old | boundsOf(m_current));
}

void DrawView::extend(QPointF r)
{
    // There are no points before start or after finish and clear, so stray moves are ignored.
    if (m_points.empty())
        return;
    const QPointF last = m_points.back();
    // Goes 55% of the way to the pen, which evens out jitter: from x 10 towards 20 the new point
    // lands at 15.5.
    const QPointF s = last + 0.55 * (r - last);
    const double d = distance(last, s);
    if (d < 0.5)
        return;
    // Faster movement thins the line: a step of 6 aims for 0.8, and 21 or more for 0.3. The
    // pressure goes 35% of the way there, so 0.9 becomes 0.865 after a step of 6.
    const double target = std::max(0.3, 1 - d / 30);
    const double p = m_pressures.back();
    m_points.push_back(s);
    m_pressures.push_back(p + 0.35 * (target - p));
    const std::vector<Segment> before = std::move(m_current);
    m_current = segments(m_points, m_pressures, Settings::penWidth());
    // Only the last few segments move when a point is added; the rest of the stroke stays as drawn.
    const size_t keep = std::min(before.size(), m_current.size());
    size_t same = 0;
    while (same < keep && before[same].from == m_current[same].from && before[same].to == m_current[same].to &&
           before[same].width == m_current[same].width)
        ++same;
    touch(boundsOf({before.begin() + qsizetype(same), before.end()}) |
          boundsOf({m_current.begin() + qsizetype(same), m_current.end()}));
}

void DrawView::finish()
{
    // Makes a second endStroke, or one that follows clear, do nothing.
    if (!m_drawing)
        return;
    m_drawing = false;
    const QRect old = boundsOf(m_current);
    std::vector<Segment> built = segments(m_points, m_pressures, Settings::penWidth());
    const bool any = !built.empty();
    if (any) {
        const QRect bounds = boundsOf(built);
        m_strokes.push_back({std::move(built), Settings::penColor(), QDateTime::currentDateTimeUtc(), bounds});
    }
    if (any && AnnotationLog::shared().isRecording() && window()) {
        StrokeRecord record;
        // The log gets the smoothed points, moved back from view to screen coordinates.
        for (QPointF p : m_points)
            record.points.push_back({p.x() + m_origin.x, p.y() + m_origin.y});
        if (nameUnder) {
            auto [app, title] = nameUnder(record.points);
            record.app = app;
            record.window = title;
        }
        const double shift = clockShift ? clockShift() : 0.0;
        record.width = Settings::penWidth();
        record.colorHex = hexString(Settings::penColor());
        // Both times take the same shift: with a shift of 100, a stroke begun at 112.5 is stamped
        // 12.5.
        record.start = m_strokeStartHost - shift;
        record.end = AnnotationLog::now() - shift;
        AnnotationLog::shared().add(std::move(record));
    }
    m_current.clear();
    m_points.clear();
    m_pressures.clear();
    alignFadeTimer();
    touch(old | (any ? m_strokes.back().bounds : QRect()));
}

void DrawView::undo()
{
    if (m_strokes.empty())
        return;
    const QRect gone = m_strokes.back().bounds;
    m_strokes.pop_back();
    AnnotationLog::shared().undoLast();
    alignFadeTimer();
    touch(gone);
}

// Takes the ink off the view, including a stroke in progress, but leaves the records in the
// annotation log.
void DrawView::clear()
{
    QRect gone = boundsOf(m_current);
    for (const Stroke& s : m_strokes)
        gone |= s.bounds;
    m_strokes.clear();
    m_points.clear();
    m_pressures.clear();
    m_current.clear();
    m_drawing = false;
    alignFadeTimer();
    touch(gone);
}

// Gives each finished stroke a full hold again; one that was already fading returns to full
// opacity, hence the repaint.
void DrawView::resetFadeClock()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QRect all;
    for (Stroke& s : m_strokes) {
        s.born = now;
        all |= s.bounds;
    }
    alignFadeTimer();
    touch(all);
}

// A hold of zero or less means no fading. With a hold of 3 s, an age of 3.6 s gives 0.5; beyond
// 4.2 s the result is negative, and paintEvent skips the stroke.
double DrawView::alphaOf(const Stroke& s, const QDateTime& now) const
{
    const double hold = Settings::fadeHold();
    const double age = double(s.born.msecsTo(now)) / 1000.0;
    if (hold <= 0 || age <= hold)
        return 1;
    return 1 - (age - hold) / fadeSeconds;
}

// Follows each change to the list of strokes, so that the timer runs only while something can
// fade.
void DrawView::alignFadeTimer()
{
    if (Settings::fadeHold() > 0 && !m_strokes.empty()) {
        if (!m_fadeTimer.isActive())
            m_fadeTimer.start();
    } else {
        m_fadeTimer.stop();
    }
}

void DrawView::fadeTick()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double hold = Settings::fadeHold();
    QRect fading;
    std::vector<Stroke> kept;
    for (Stroke& s : m_strokes) {
        const double age = double(s.born.msecsTo(now)) / 1000.0;
        // Includes strokes that are dropped just below, so that their last faint ink is painted
        // away.
        if (hold > 0 && age > hold)
            fading |= s.bounds;
        if (!(hold > 0 && age > hold && (age - hold) / fadeSeconds >= 1))
            kept.push_back(std::move(s));
    }
    m_strokes = std::move(kept);
    alignFadeTimer();
    // Strokes still within their hold look the same from tick to tick and are left alone.
    if (m_shaped) {
        touch(fading);
    } else {
        update(fading);
    }
}

void DrawView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode replaces the old pixels with transparent ones; blending a transparent fill over
    // them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    auto strokeAll = [&](const std::vector<Segment>& segs, const QColor& color) {
        for (const Segment& s : segs) {
            QPen pen(color, s.width, Qt::SolidLine, Qt::RoundCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(s.from.x(), height() - s.from.y()), QPointF(s.to.x(), height() - s.to.y()));
        }
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Stroke& s : m_strokes) {
        if (!s.bounds.intersects(event->rect()))
            continue;
        const double alpha = alphaOf(s, now);
        if (alpha > 0)
            strokeAll(s.segments, qcolor(s.color, alpha));
    }
    // Drawn last, above the finished strokes, and in the pen's present colour; a stroke gets a
    // colour of its own in finish.
    if (m_drawing)
        strokeAll(m_current, qcolor(Settings::penColor(), 1));
}

} // namespace tolva
