#pragma once

#include "ui/lumo/ParticleField.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tolva {

class WindowPixels;

/// The view that runs and paints a `ParticleField`. Its ticker runs only while the view is visible and not
/// paused and the displays are awake, at the rate the field asks for; a hidden or parked lumo, or one on sleeping
/// displays, therefore runs no timer at all.
class SphereLayerView : public QWidget {
    Q_OBJECT
public:
    explicit SphereLayerView(QWidget* parent = nullptr);

    [[nodiscard]] ParticleField& field() { return m_field; }
    [[nodiscard]] const ParticleField& field() const { return m_field; }

    /// Changes what is drawn; entering the working sweep starts it at the left edge.
    void setKind(ParticleField::Kind kind);
    void setLevel(double level) { m_field.level = level; }
    void setGrainAlpha(double alpha);
    /// Logs main-thread stalls of more than a second (the lumo's own view does).
    void setWatchesMainThread(bool on) { m_watchesMainThread = on; }
    /// Stopped for good by the owner.
    void setPaused(bool paused);
    /// The displays fell asleep: nothing is seen, so the ticker stops until they wake.
    void screensSlept();
    void screensWoke();
    /// Whether the ticker runs, and at what rate; for tests and the benchmark.
    [[nodiscard]] bool ticking() const { return m_timer.isActive(); }
    [[nodiscard]] int tickInterval() const { return m_timer.interval(); }

    void restartTicker();

    /// Paints what lies beneath the view into `painter`, whose origin is the view's top left. Returns false
    /// when that is not known here, and the view's frames then go through the window's repaint.
    using Backdrop = std::function<bool(QPainter&)>;
    /// Resting frames go straight into the window through `pixels`, composed over `backdrop`, instead of
    /// through a repaint of the window, which composes every widget under the view and waits for the display
    /// server each time. Null stops it.
    void showFramesDirectly(WindowPixels* pixels, Backdrop backdrop);
    /// What lies beneath the view has changed.
    void backdropChanged() { m_base = QImage(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    [[nodiscard]] bool putFrame();
    [[nodiscard]] bool coveredBySibling() const;

    ParticleField m_field;
    QTimer m_timer;
    QElapsedTimer m_since;
    std::optional<qint64> m_lastTick;
    bool m_paused = false;
    bool m_displayAsleep = false;
    bool m_watchesMainThread = false;

    WindowPixels* m_pixels = nullptr;
    Backdrop m_backdrop;
    // The backdrop with the body over it, for one place in one window; each frame starts as a copy of it.
    QImage m_base;
    QPoint m_baseOrigin;
    quintptr m_baseWindow = 0;
    bool m_backdropKnown = false;
    QImage m_frame;
};

} // namespace tolva
