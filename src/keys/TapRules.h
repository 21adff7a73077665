#pragma once

#include "keys/DrawPen.h"
#include "keys/StartKeyPress.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tolva {

/// The pure heart of the event taps: every key, button and modifier event goes through here, and each answer says
/// whether the event is kept from other programs and what the taps should do. It owns the start-key and hold
/// machines, the pen gesture and the Escape rule. It reads no clock and no system state itself: what it needs to
/// know comes in as questions, each asked only when its answer can matter, since some are system queries on the
/// path of every event.
struct TapRules {
    struct Effect {
        enum class Kind {
            holdUp,
            strokeBegin,
            strokeMove,
            startKey,
            heldAlone,
            holdDown,
            secureInput,
            secureBlocked,
            esc,
            holdPress,
            handBack,
            strokeEnd,
            lostPress,
            undo,
            clear,
        };
        Kind kind;
        HoldEnd end = HoldEnd::tap;
        /// The stroke's press point (strokeBegin) and the point it reached (strokeBegin, strokeMove), in the
        /// events' display coordinates.
        Point from;
        Point to;

        Effect(Kind k) : kind(k) {}
        static Effect holdUp(HoldEnd e)
        {
            Effect effect(Kind::holdUp);
            effect.end = e;
            return effect;
        }
        friend bool operator==(const Effect&, const Effect&) = default;
    };

    struct Out {
        bool keep = false;
        std::vector<Effect> effects;
        friend bool operator==(const Out&, const Out&) = default;
    };

    /// The questions the rules may ask; an absent one answers false or nothing.
    struct Ask {
        std::function<bool()> secure;
        std::function<bool()> recording;
        std::function<bool()> buttonDown;
        std::function<bool()> wantsEsc;
        std::function<std::optional<Point>()> pointer;
    };

    HoldKey key = HoldKey::fn;
    StartKeyPress press;
    StartKeyPress hold;
    DrawPen pen;
    EscKey esc;
    bool secureNoted = false;
    std::set<int64_t> keptDowns;

    TapRules() : TapRules(HoldKey::fn, HoldKey::off, PenKeys::standard()) {}
    TapRules(HoldKey startKey, HoldKey holdKey, const PenKeys& penKeys);

    [[nodiscard]] bool isPressing() const { return press.isDown || hold.isDown; }

    Out flags(uint64_t flags, std::optional<int64_t> keyCode, double time, int64_t userData, const Ask& ask);
    Out keyDown(int64_t keyCode, uint64_t flags, bool autorepeat, int64_t userData, double time, const Ask& ask);
    Out keyUp(int64_t keyCode, int64_t userData);
    Out mouseDown(Point at, uint64_t flags, int64_t userData, double time, const Ask& ask);
    Out mouseDragged(Point to, int64_t userData, std::optional<double> time);
    Out mouseUp(Point at, int64_t userData, std::optional<double> time);
    /// A right or other button went down.
    Out interrupted(int64_t userData, double time);
    Out scrolled(bool momentum, bool moved, double time);
    Out systemDefined(int64_t subtype, int64_t data1, double time);
    /// After the taps were switched back on, when events may have been missed.
    Out tapRestarted(uint64_t flags, const Ask& ask, std::optional<double> time);

private:
    void spoil(std::optional<double> time, bool dated, Out& out);
    void route(const PenHold::Result& result, Point at, Out& out);
    void dropLostPress(Out& out);
    /// A move or the release of the button: what the pen makes of it, after it spoils a press.
    Out penStep(Point at, int64_t userData, std::optional<double> time, PenHold::Result (DrawPen::*step)(Point));
};

} // namespace tolva
