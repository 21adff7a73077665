#pragma once

#include "platform/DisplaySleep.h"

#include <memory>

class QSocketNotifier;
using Display = struct _XDisplay;

namespace tolva {

/// The displays' sleep from the X server's screen-saver notifications, read on a display connection of its own
/// as they arrive. A saver that turns on, or one whose monitors are powered down, means asleep.
class X11DisplaySleep final : public DisplaySleep {
public:
    X11DisplaySleep();
    ~X11DisplaySleep() override;

    void setHandler(std::function<void(bool asleep)> handler) override;

private:
    void readEvents();
    [[nodiscard]] bool monitorsOff() const;

    Display* m_display = nullptr;
    int m_eventBase = 0;
    bool m_asleep = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(bool)> m_handler;
};

} // namespace tolva
