#pragma once

#include "platform/KeyEvents.h"

#include <memory>

namespace tolva {

/// The desktop's keys and buttons on X11. Raw XInput2 events observe every key and button; passive grabs,
/// installed only while the taps want them, let a grabbed press be kept or replayed to the program that would
/// have had it; XTEST posts clicks. All of it runs on an input thread with an X connection of its own, which
/// never waits for the main thread: while a grabbed press is being decided the desktop's keyboard waits, so a
/// stalled main thread must not be able to hold it.
class XInputKeyEvents final : public KeyEvents {
public:
    XInputKeyEvents();
    ~XInputKeyEvents() override;

    [[nodiscard]] Result<void> start(KeyEventSink* sink) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override;
    void regrab() override;

    [[nodiscard]] uint64_t modifierFlags() override;
    [[nodiscard]] bool buttonDown() override;
    [[nodiscard]] std::optional<Point> pointer() override;
    [[nodiscard]] Point toScreen(Point display) override;
    void postLeftClick(bool pressOnly) override;

    void registerHotKey(int id, int64_t keyCode, uint64_t modifiers, HotKeyHandler handler,
                        Registered registered) override;
    void unregisterHotKey(int id) override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace tolva
