#pragma once

#include "ui/lumo/ParticleField.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace tolva {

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    ParticleField m_field;
    QTimer m_timer;
    QElapsedTimer m_since;
    std::optional<qint64> m_lastTick;
    bool m_paused = false;
    bool m_displayAsleep = false;
    bool m_watchesMainThread = false;
};

} // namespace tolva
