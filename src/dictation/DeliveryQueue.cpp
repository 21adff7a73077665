/*
 * Parks a paste action until the take ahead gives its turn back, with a deadline that either
 * re-arms on a new first take or reports the stuck one.
 */
#include "dictation/DeliveryQueue.h"

#include "base/Log.h"

namespace tolva {

DeliveryQueue::DeliveryQueue(Deadlines& deadlines, std::function<void(ID, ID)> giveUp)
    : m_deadlines(deadlines), m_giveUp(std::move(giveUp))
{
}

bool DeliveryQueue::ask(ID id, std::function<void()> action)
{
    // Read before asking, so that the deadline watches the take that was ahead at this moment.
    const auto ahead = m_turns.first();
    if (m_turns.ask(id) || !ahead) {
        action();
        return true;
    }
    Log::write(
        QStringLiteral("dictation: capture %1 waits to paste after %2").arg(id.description(), ahead->description()));
    m_waiting[id] = std::move(action);
    arm(id, *ahead);
    return false;
}

void DeliveryQueue::done(ID id)
{
    m_waiting.erase(id);
    const auto next = m_turns.done(id);
    if (!next)
        return;
    auto found = m_waiting.find(*next);
    if (found == m_waiting.end())
        return;
    // Moved out and erased before the call, since the action may re-enter the queue.
    auto action = std::move(found->second);
    m_waiting.erase(found);
    action();
}

void DeliveryQueue::clear()
{
    m_turns.clear();
    m_waiting.clear();
}

void DeliveryQueue::arm(ID waiter, ID first)
{
    m_deadlines.after(CaptureFlow::turnWithin, m_life.guard([this, waiter, first] {
        // Nothing cancels this timer when the waiter runs or is dropped, so the check is told
        // whether it still waits.
        const bool still = m_waiting.count(waiter) > 0;
        const CaptureFlow::TurnCheck verdict = CaptureFlow::turnCheck(first, m_turns.first(), still);
        switch (verdict.kind) {
        case CaptureFlow::TurnCheck::Kind::none: break;
        case CaptureFlow::TurnCheck::Kind::rearm: arm(waiter, verdict.id); break;
        case CaptureFlow::TurnCheck::Kind::giveUp: m_giveUp(verdict.id, waiter); break;
        }
    }));
}

} // namespace tolva
