#pragma once

#include "ui/lumo/VoiceParticles.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tolva {

class SphereLayerView;

/// The lumo's dots on their own, free to be placed and scaled anywhere in a click-through view: flown in from
/// outside (`gather`), flown out (`scatter`) and glided to a new place and size (`settle`). The welcome window's
/// opening and its farewell (`handOver`) use it.
class GatheringLumo : public QWidget {
    Q_OBJECT
public:
    explicit GatheringLumo(QWidget* parent = nullptr);

    /// The lumo's farewell over `window`: the dots take over the motion of the lumo docked at `centre`, whose
    /// particles are at `clock`, leave a fading copy of its body there and scatter; `done` follows once they are
    /// gone and the view with them. The view belongs to the window, so nothing of it outlives the window.
    static GatheringLumo* handOver(QWidget* window, QPointF centre, double clock, std::function<void()> done);
    /// How long the farewell's dots take to scatter, and its body to fade.
    static constexpr double scatterSeconds = 0.9;
    static constexpr double fadeSeconds = 0.6;

    void spread(QPointF at, double scale);
    void startClock(double clock);
    void gather(double seconds, std::function<void()> done);
    void scatter(double seconds, std::function<void()> done);
    void settle(QPointF to, double scale, double seconds, std::function<void()> done);
    /// Leaves a copy of the lumo's dark body at a point, fading out over `fade` seconds.
    void body(QPointF at, double side, double fade);
    [[nodiscard]] SphereLayerView* light() const { return m_light; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fly(double from, double to, double seconds, std::function<void()> done);

    SphereLayerView* m_light;
    QTimer m_arriving;
    QTimer m_settling;
    QTimer m_fading;
    QElapsedTimer m_fadeClock;
    QPointF m_bodyAt;
    double m_bodySide = 0;
    double m_bodyFade = 0;
};

} // namespace tolva
