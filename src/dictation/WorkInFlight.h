#pragma once

#include "base/SerialQueue.h"

#include <chrono>
#include <memory>

namespace tolva {

/// The controller's work off the main thread: finalizing, transcribing stretches, finishing captures behind.
/// That work uses collaborators the app destroys after quitting, so quitting closes it: no piece starts any
/// more, and those that run are waited for within a bound. A capture whose finishing never started keeps its
/// folder without closing stamps, and the next launch recovers it.
class WorkInFlight {
public:
    explicit WorkInFlight(Executor executor);

    /// An executor that runs each piece of work on the given one while the work is open, and drops it once
    /// closed.
    [[nodiscard]] Executor executor() const;
    /// Closes the work and waits up to `timeout` for the pieces that run; whether none runs any more.
    [[nodiscard]] bool close(std::chrono::milliseconds timeout);
    /// The pieces running or queued now.
    [[nodiscard]] int pending() const;

    struct State;

private:
    Executor m_executor;
    std::shared_ptr<State> m_state;
};

} // namespace tolva
