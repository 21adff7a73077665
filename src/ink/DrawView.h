#pragma once

#include "base/Geometry.h"
#include "ink/StrokeRecord.h"
#include "settings/Theme.h"

#include <QDateTime>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tolva {

/// The pen view of one overlay window: it turns pen positions into smooth, pressure-shaped strokes, lets finished
/// strokes fade, and records each finished stroke in the annotation log while a capture records. Its own points
/// are y up from its bottom left. Main thread only.
class DrawView final : public QWidget {
    Q_OBJECT
public:
    explicit DrawView(QWidget* parent = nullptr);

    /// Seconds subtracted from host-clock stroke times, so that strokes are stamped on the take's clock.
    static std::function<double()> clockShift;
    /// The app and window under a stroke of screen points; empty names when unset.
    static std::function<std::pair<QString, QString>(const std::vector<Point>&)> nameUnder;

    /// `origin` is the bottom left of this view in screen points.
    void setScreenOrigin(Point origin) { m_origin = origin; }
    /// Without a compositor the window is cut to the shape of its ink; otherwise it is translucent.
    void setShaped(bool shaped);
    /// The part of the view that shows ink, while shaped.
    [[nodiscard]] const QRegion& shape() const { return m_shape; }

    void beginStroke(Point screen);
    void extendStroke(Point screen);
    void endStroke();
    void undo();
    void clear();
    [[nodiscard]] bool hasInk() const { return !m_strokes.empty(); }
    void resetFadeClock();

    struct Segment {
        QPointF from, to; // view points, y up
        double width = 0;
    };

    /// The paths of a stroke: one segment per pair of kept samples (a dot for one or two points).
    [[nodiscard]] static std::vector<Segment> segments(const std::vector<QPointF>& points,
                                                       const std::vector<double>& pressures, double width);
    /// The points of the stroke in progress and their pressures, as smoothed.
    [[nodiscard]] const std::vector<QPointF>& currentPoints() const { return m_points; }
    [[nodiscard]] const std::vector<double>& currentPressures() const { return m_pressures; }

Q_SIGNALS:
    /// The ink changed; the owner keeps the window's shape in line.
    void inkChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Stroke {
        std::vector<Segment> segments;
        Rgba color;
        QDateTime born;
        QRect bounds; // widget pixels, y down
    };

    void start(QPointF p);
    void extend(QPointF r);
    void finish();
    void alignFadeTimer();
    void fadeTick();
    void touch(const QRect& dirty);
    [[nodiscard]] QRect boundsOf(const std::vector<Segment>& segments) const;
    [[nodiscard]] QPointF toView(Point screen) const { return {screen.x - m_origin.x, screen.y - m_origin.y}; }
    [[nodiscard]] double alphaOf(const Stroke& s, const QDateTime& now) const;

    std::vector<Stroke> m_strokes;
    std::vector<QPointF> m_points;
    std::vector<double> m_pressures;
    std::vector<Segment> m_current;
    bool m_drawing = false;
    QTimer m_fadeTimer;
    double m_strokeStartHost = 0;
    Point m_origin;
    bool m_shaped = false;
    QRegion m_shape;
};

} // namespace tolva
