#pragma once

#include "base/Lifetime.h"
#include "dictation/CaptureFlow.h"
#include "dictation/Deadlines.h"

#include <functional>
#include <map>
#include <memory>

namespace tolva {

/// The paste order of finished takes with the deliveries that wait their turn, and the turn timer that
/// keeps one stuck take from holding up the ones behind it.
class DeliveryQueue {
public:
    using ID = CaptureFlow::ID;
    /// `giveUp(stuck, waiter)` runs when the same take stayed first for the whole wait.
    DeliveryQueue(Deadlines& deadlines, std::function<void(ID stuck, ID waiter)> giveUp);

    void take(ID id) { m_turns.take(id); }
    [[nodiscard]] std::optional<ID> first() const { return m_turns.first(); }

    /// Runs `action` now when it is `id`'s turn; otherwise keeps it until the take ahead gives its turn back.
    /// False when it has to wait.
    bool ask(ID id, std::function<void()> action);
    /// `id` gives its turn back; the next waiting take's action runs.
    void done(ID id);
    /// Forgets `id`'s waiting action without giving a turn back.
    void drop(ID id) { m_waiting.erase(id); }
    void clear();

private:
    void arm(ID waiter, ID first);

    Deadlines& m_deadlines;
    std::function<void(ID, ID)> m_giveUp;
    CaptureFlow::Turns m_turns;
    std::map<ID, std::function<void()>> m_waiting;
    Lifetime m_life;
};

} // namespace tolva
