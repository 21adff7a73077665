#pragma once

#include "base/Geometry.h"
#include "base/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tolva {

/// One key, button or modifier event of the whole desktop, as the key taps see it.
struct InputEvent {
    enum class Type { flagsChanged, keyDown, keyUp, leftDown, leftDragged, leftUp, rightDown, otherDown, scroll };
    Type type = Type::keyDown;
    /// The stored key code of the key (the codes shortcuts are stored with); keys that have none get
    /// `unmappedKeyCode` plus the platform's own code, so they never match a stored one.
    int64_t keyCode = -1;
    static constexpr int64_t unmappedKeyCode = 0x10000;
    /// The stored key codes of Escape and of Fn (the right Ctrl key), which the taps grab by themselves.
    static constexpr int64_t escapeKeyCode = 53, fnKeyCode = 63;
    /// The modifiers after the event. Caps Lock and Num Lock are never among them.
    uint64_t flags = 0;
    /// The bits of `flags`: Shift, Ctrl (the left Ctrl key), Alt (never AltGr), Super, and Fn (the right Ctrl key).
    static constexpr uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000,
                              function = 0x800000;
    /// A key-down of a key that was already down: the keyboard's repeat, never a new press.
    bool autorepeat = false;
    /// Tolva posted the event itself.
    bool ours = false;
    /// Seconds of CLOCK_MONOTONIC.
    double time = 0;
    /// The pointer, in display coordinates: pixels from the top left of the desktop.
    Point location;
    /// The event came while Tolva held a grab for it, so keeping it keeps it from other programs.
    bool grabbed = false;
};

/// What the taps want to be able to keep from other programs right now. Nothing is grabbed that is not wanted,
/// and a grabbed event the taps do not keep reaches other programs as if it had never been grabbed.
struct KeyGrabs {
    /// The Fn key (the right Ctrl key) pressed with no other modifier.
    bool fnKey = false;
    /// Escape pressed with no modifier.
    bool escape = false;
    /// These stored key codes pressed with exactly `keysModifier` (one of the bits of `InputEvent::flags`).
    std::vector<int64_t> keys;
    uint64_t keysModifier = 0;
    /// The left button pressed with this modifier; 0 for none.
    uint64_t penButton = 0;
    friend bool operator==(const KeyGrabs&, const KeyGrabs&) = default;
};

/// Receives the events on the input thread. It must answer at once and never wait for the main thread: while it
/// decides about a grabbed event, the desktop's keyboard or pointer waits.
class KeyEventSink {
public:
    virtual ~KeyEventSink() = default;
    /// Whether to keep the event from other programs; honoured for grabbed events only.
    virtual bool handle(const InputEvent& event) = 0;
    /// The grabs wanted now; asked after every event and after `KeyEvents::regrab()`.
    virtual KeyGrabs wanted() = 0;
};

/// What the key taps need of the system: every key and button event of the desktop observed on an input thread
/// of its own, the wanted ones kept from other programs, clicks posted with Tolva's mark, and hot keys.
class KeyEvents {
public:
    virtual ~KeyEvents() = default;

    /// Starts the input thread; events go to `sink` on that thread until `stop()`. Started once, at launch.
    [[nodiscard]] virtual Result<void> start(KeyEventSink* sink) = 0;
    /// Stops the input thread and lets go of every grab and hot key. Safe to call when not started.
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    /// The sink's wanted grabs changed; safe from any thread, returns at once.
    virtual void regrab() = 0;

    /// The state of the devices now. Called from the sink on the input thread.
    [[nodiscard]] virtual uint64_t modifierFlags() = 0;
    [[nodiscard]] virtual bool buttonDown() = 0;
    [[nodiscard]] virtual std::optional<Point> pointer() = 0;
    /// Whether a password field keeps every key to itself. The desktop has no such state, so it is off there.
    [[nodiscard]] virtual bool secureInput() { return false; }
    /// A point of display coordinates in screen coordinates: y up from the bottom left of the primary screen.
    [[nodiscard]] virtual Point toScreen(Point display) = 0;

    /// Posts a press, and unless `pressOnly` a release, of the left button where the pointer is, marked as ours.
    /// Called from the sink on the input thread, or from any thread once stopped.
    virtual void postLeftClick(bool pressOnly) = 0;

    /// Called on the input thread when a hot key goes down (`true`) or up, with the event's time. A hot key held
    /// down repeats its press.
    using HotKeyHandler = std::function<void(bool pressed, double time)>;
    /// The answer to a registration: it failed with `notWatching` when the keys are not being watched at all,
    /// with `noSuchKey` when this keyboard has no key for the code, and with another code when another program
    /// holds the combination.
    using Registered = std::function<void(Result<void>)>;
    static constexpr int notWatching = -1;
    static constexpr int noSuchKey = -2;
    /// Registers the stored key code with the modifiers (bits of `InputEvent::flags`) as hot key `id` and returns
    /// at once; `registered` is then called with the answer on the input thread, or at once on the caller's when
    /// the input thread is not running.
    virtual void registerHotKey(int id, int64_t keyCode, uint64_t modifiers, HotKeyHandler handler,
                                Registered registered) = 0;
    virtual void unregisterHotKey(int id) = 0;
};

} // namespace tolva
