#pragma once

#include "base/Geometry.h"
#include "settings/HoldKey.h"

namespace tolva {

/// The gesture of the pen's button: held back at the press, a stroke once it travels, a click when it does not.
struct PenHold {
    enum class Phase { pending, idle, drawing };
    enum class Action { begin, pass, hold, extend, end, click };
    struct Result {
        Action action = Action::pass;
        /// The press point, for `begin`.
        Point from;
        friend bool operator==(const Result&, const Result&) = default;
    };

    static constexpr double threshold = 4;

    Phase phase = Phase::idle;
    /// Where the held-back press went down, while pending.
    Point pressedAt;

    [[nodiscard]] bool isDrawing() const { return phase == Phase::drawing; }
    [[nodiscard]] bool isIdle() const { return phase == Phase::idle; }
    void reset() { phase = Phase::idle; }

    Result down(Point at, bool penActive);
    Result dragged(Point to);
    Result up();
};

/// The pen: its modifier, its gesture, and the undo and clear keys that act while the modifier stays down after
/// a stroke.
struct DrawPen {
    enum class Key { pass, undo, clear, keep };

    PenKeys keys = PenKeys::standard();
    PenHold pen;
    bool modifierDown = false;
    /// A stroke began while the pen modifier was down, and it has stayed down since.
    bool strokeThisHold = false;

    DrawPen() = default;
    explicit DrawPen(const PenKeys& penKeys) : keys(penKeys) {}

    void flags(uint64_t flags);
    void resync(uint64_t flags);
    /// The four modifiers are exactly the pen modifier.
    [[nodiscard]] bool isAlone(uint64_t flags) const;
    PenHold::Result mouseDown(Point at, uint64_t flags, bool recording);
    PenHold::Result dragged(Point to);
    /// The release, at any point.
    PenHold::Result mouseUp(Point = {}) { return pen.up(); }
    [[nodiscard]] bool isDrawing() const { return pen.isDrawing(); }
    [[nodiscard]] bool holdsPress() const { return !pen.isIdle(); }
    Key keyDown(int64_t keyCode, uint64_t flags, bool autorepeat, bool recording) const;
};

/// Escape, taken while the capture wants it; the repeats of a taken press are taken too.
struct EscKey {
    enum class Action { pass, act, keep };
    static constexpr int64_t keyCode = 53;

    bool taken = false;

    Action keyDown(int64_t code, uint64_t flags, bool autorepeat, bool wants);
};

} // namespace tolva
