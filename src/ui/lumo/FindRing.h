#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>

#include <memory>

namespace tolva {

class PalettePanel;
struct PanelSurface;

/// The locator ring: a large grey ring closes in on the resting lumo, turns into a faint disc behind it and
/// fades. With reduced motion only the disc fades in and out. It runs in a click-through panel of its own.
class FindRing {
public:
    enum class Phase { idle, closing, fading };
    enum class Motion { full, reduced };

    struct Look {
        double diameter = 56;
        double stroke = 0;
        double fill = 0.3;
        friend bool operator==(const Look&, const Look&) = default;
    };

    /// The ring's look and the panel's opacity `t` seconds into the closing phase; done when p reaches 1.
    struct Frame {
        Look look;
        double opacity;
        bool done;
    };
    [[nodiscard]] static Frame closingFrame(double t, Motion motion);
    /// The ease-out curve of the closing ring, solved by bisection.
    [[nodiscard]] static double easeOut(double p);

    explicit FindRing(PanelSurface surface);
    ~FindRing();

    /// Starts around `centre` (global coordinates), just below the lumo's panel.
    void show(QPointF centre, Motion motion);
    void moveTo(QPointF centre);
    void stop();
    [[nodiscard]] bool running() const { return m_phase != Phase::idle; }
    [[nodiscard]] bool ticking() const { return m_timer.isActive(); }

    static constexpr int side = 244;

private:
    void tick();

    Phase m_phase = Phase::idle;
    Motion m_motion = Motion::full;
    double m_start = 0;
    double m_fadeFrom = 1;
    Look m_look;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::unique_ptr<PalettePanel> m_panel;
};

} // namespace tolva
