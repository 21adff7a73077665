#pragma once

#include <functional>
#include <memory>

namespace tolva {

/// A one-shot timer that needs no event loop: its function runs on a timer thread of its own, so it should only
/// hand work on. Cancelling is final; a deadline that already fired cancels nothing.
class Deadline {
public:
    /// Runs `fn` after `seconds` (at once when zero or less) unless cancelled first.
    [[nodiscard]] static std::shared_ptr<Deadline> after(double seconds, std::function<void()> fn);
    void cancel();
    [[nodiscard]] bool isCancelled() const;

    struct State;
    explicit Deadline(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

} // namespace tolva
