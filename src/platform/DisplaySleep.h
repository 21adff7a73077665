#pragma once

#include <functional>

namespace tolva {

/// Whether the displays sleep: the screen saver took them or their power is off. Nothing needs to be drawn
/// then, so animations stop until they wake.
class DisplaySleep {
public:
    virtual ~DisplaySleep() = default;
    /// Called on the main thread each time the displays fall asleep (true) or wake (false), and at once, from this
    /// call, when they already sleep.
    virtual void setHandler(std::function<void(bool asleep)> handler) = 0;
};

} // namespace tolva
