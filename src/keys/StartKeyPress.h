#pragma once

#include "base/Geometry.h"
#include "settings/HoldKey.h"

#include <array>
#include <optional>

namespace tolva {

/// The press machine of one modifier key watched by the event taps: it decides from the stream of modifier, key
/// and pointer events what a press meant (a tap, a hold and how it ended, a press held too long with nothing
/// else, a press blocked by secure input) and which presses are kept from other programs. A pure value: every
/// time, flag and position comes in as an argument.
struct StartKeyPress {
    /// What a step decided. The numbers are the packed form.
    enum class Action : int {
        holdEndTap = 0,
        holdEndStop = 1,
        holdEndCancel = 2,
        none = 3,
        toggle = 4,
        heldAlone = 5,
        blocked = 6,
        holdStart = 7,
    };
    [[nodiscard]] static constexpr Action holdEnd(HoldEnd end) { return static_cast<Action>(static_cast<int>(end)); }
    /// How a hold ended, for the three hold endings.
    [[nodiscard]] static constexpr std::optional<HoldEnd> endOf(Action action)
    {
        const int n = static_cast<int>(action);
        return n <= 2 ? std::optional<HoldEnd>(static_cast<HoldEnd>(n)) : std::nullopt;
    }

    struct Step {
        Action action = Action::none;
        /// Whether the event that caused the step is kept from other programs.
        bool swallow = false;
        [[nodiscard]] int packed() const { return static_cast<int>(action) + (swallow ? 256 : 0); }
        friend bool operator==(const Step&, const Step&) = default;
    };

    static constexpr double limit = 0.5;
    static constexpr int heldAloneHints = 3;
    static constexpr double lumoDelay = 0.2;
    static constexpr double travel = 6.0;
    /// The stored key codes of the Fn key (the right Ctrl key here) and of the globe key.
    static constexpr std::array<int64_t, 2> fnKeyCodes{63, 179};
    [[nodiscard]] static bool isFnKeyCode(int64_t code) { return code == fnKeyCodes[0] || code == fnKeyCodes[1]; }

    HoldKey key = HoldKey::off;
    DrawKey drawKey = DrawKey::control;
    bool holds = false;
    bool isDown = false;
    double downAt = 0;
    std::optional<Point> downPointer;
    bool spoiled = false;
    bool blocked = false;
    bool drawKeyAllowed = false;
    bool swallowing = false;
    bool isHolding = false;

    StartKeyPress() = default;
    StartKeyPress(HoldKey watched, DrawKey pen, bool holding) : key(watched), drawKey(pen), holds(holding) {}

    /// Whether the watched key is down in `flags`, trusting the Fn bit only on the Fn key's own events.
    [[nodiscard]] bool isKeyDown(uint64_t flags, std::optional<int64_t> keyCode) const;

    struct Inputs {
        double time = 0;
        bool secure = false;
        bool recording = false;
        std::optional<int64_t> keyCode;
        bool buttonDown = false;
        std::optional<Point> pointer;
    };
    /// A change of the modifiers.
    Step flags(uint64_t flags, const Inputs& in);
    /// Another input that spoils a press; an absent time counts as within the first half second.
    Action spoil(std::optional<double> time);
    Action keyDown(double time, int64_t userData);
    Action scrolled(double time);
    Action mouseDragged(std::optional<double> time);
    /// The modifiers as they are now, after events may have been lost.
    Action resync(uint64_t flags, std::optional<double> time);
    /// Lets go of a press that ended unseen: the state a release leaves.
    void releaseReset();
    /// Another input joined the press. A dated one from before the press is ignored; an absent time counts as
    /// within the first half second.
    Action interrupt(std::optional<double> time, bool dated);

    [[nodiscard]] static bool isScroll(bool momentum, bool moved) { return moved && !momentum; }
    [[nodiscard]] static bool isAuxKeyDown(int64_t subtype, int64_t data1)
    {
        return subtype == 8 && (data1 & 0xFF00) == 0x0A00;
    }

private:
    [[nodiscard]] uint64_t corrected(uint64_t flags, std::optional<int64_t> keyCode) const;
};

} // namespace tolva
