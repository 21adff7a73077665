/*
 * Lets a test drive key handling by hand: start() keeps the sink, send() builds an event and
 * returns the sink's answer on the calling thread, and public fields hold both the answers the
 * test sets and the calls it checks. start() must come before send(), since the sink is null until
 * then.
 */
#pragma once

#include "platform/KeyEvents.h"

#include <map>

namespace tolva::test {

/// Key events without a desktop: the test plays the input thread, hands events to the sink and reads what it
/// asked for.
class FakeKeyEvents final : public KeyEvents {
public:
    Result<void> start(KeyEventSink* s) override
    {
        sink = s;
        running = true;
        return {};
    }
    // Clears the flag alone: the sink and the hot keys stay, so send() still delivers after a
    // stop.
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    void regrab() override { ++regrabs; }
    uint64_t modifierFlags() override { return flags; }
    bool buttonDown() override { return button; }
    std::optional<Point> pointer() override { return where; }
    // Flips y on a height of 1000: {400, 300} becomes {400, 700}, and a second flip restores it.
    Point toScreen(Point p) override { return {p.x, 1000 - p.y}; }
    void postLeftClick(bool pressOnly) override { posted.push_back(pressOnly); }
    void registerHotKey(int id, int64_t keyCode, uint64_t modifiers, HotKeyHandler handler,
                        Registered registered) override
    {
        // The first matching failure wins, so a stopped source reports notWatching even with
        // refuse set. The answer comes before this call returns, and a failure leaves hotKeys
        // unchanged.
        if (!running)
            return registered(failure(Error{QStringLiteral("keys"), notWatching, QStringLiteral("not watched")}));
        if (refuse)
            return registered(failure(Error{QStringLiteral("X11"), 10, QStringLiteral("held by another program")}));
        if (lacking)
            return registered(failure(Error{QStringLiteral("keys"), noSuchKey, QStringLiteral("no such key")}));
        // Registering an id again replaces its entry.
        hotKeys[id] = {keyCode, modifiers, std::move(handler)};
        registered({});
    }
    void unregisterHotKey(int id) override { hotKeys.erase(id); }

    /// One event through the sink, as the input thread hands it over.
    bool send(InputEvent::Type type, int64_t keyCode, uint64_t eventFlags, double time, bool grabbed = true)
    {
        InputEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = eventFlags;
        event.time = time;
        event.grabbed = grabbed;
        // With no pointer set, the event carries a default Point.
        event.location = where.value_or(Point{});
        return sink->handle(event);
    }

    struct Registered {
        int64_t keyCode = 0;
        uint64_t modifiers = 0;
        HotKeyHandler handler;
    };

    KeyEventSink* sink = nullptr;
    bool running = false;
    int regrabs = 0;
    uint64_t flags = 0;
    bool button = false;
    std::optional<Point> where;
    std::vector<bool> posted;
    bool refuse = false;
    bool lacking = false; ///< the keyboard has no key for the code
    std::map<int, Registered> hotKeys;
};

} // namespace tolva::test
