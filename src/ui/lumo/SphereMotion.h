#pragma once

namespace tolva {

/// The lumo body's change of shape between modes, integrated in fixed steps of 1/240 s: widening springs with
/// the least damping whose overshoot stays within 3 points, narrowing eases, closing to the circle squeezes the
/// width onto the height and lets the closed body bounce; the chooser row fades with the same steps.
class SphereMotion {
public:
    enum class WidthPhase { idle, spring, ease, shut };
    enum class HeightPhase { idle, ease, hold, pop };
    enum class Motion { full, reduced };
    enum class Row { hidden, fadesIn };

    static constexpr double stepSeconds = 1.0 / 240;
    static constexpr double closingWidth = 40.5;

    /// Sets the phases towards a target size from the current body.
    void start(double width, double height, Row row, Motion motion);
    /// Advances by `dt` seconds of elapsed time (at most 0.05 counts).
    void advance(double dt, bool atRest);
    /// Starts the chooser row's fade-out from `opacity`.
    void startFadeOut(double opacity);
    /// Jumps to a size with everything settled.
    void settle(double width, double height);

    /// The row's opacity now, or nothing when no fade runs.
    [[nodiscard]] double rowOpacity() const;
    [[nodiscard]] bool fadingOut() const { return fadeOutT >= 0; }
    [[nodiscard]] bool fadeOutDone() const { return fadeOutT >= 0.1; }
    /// Whether the change has come to rest (the row's fade-in included).
    [[nodiscard]] bool finished() const;
    /// Whether a close to the circle is under way (a second close then leaves it to finish).
    [[nodiscard]] bool closing() const;
    /// The damping for a spring from (x, v) to `target` whose overshoot stays within 3 points.
    [[nodiscard]] static double dampingFor(double x, double v, double target);

    double bodyW = 40, bodyWV = 0, bodyH = 40, bodyHV = 0;
    WidthPhase wPhase = WidthPhase::idle;
    HeightPhase hPhase = HeightPhase::idle;
    double wFrom = 40, wTo = 40, wDur = 0.22, wT = 0;
    double hFrom = 40, hTo = 40, hT = 0;
    double openC = 37.232;
    double accumulated = 0;
    double fadeT = -1, fadeOutT = -1, fadeOutFrom = 1;
    bool showsRow = false;

private:
    void stepOnce(bool atRest);
};

} // namespace tolva
