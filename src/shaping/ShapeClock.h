#pragma once

#include "base/Task.h"
#include "shaping/Deadline.h"

#include <functional>

namespace tolva::ShapeClock {

/// Races `work` against a deadline `timeout` seconds away: the first result wins. When the deadline wins, the
/// work is asked to stop through its token and whatever it gives later is dropped; `fallback` runs only when the
/// deadline fires. Nothing here waits for the loser.
template <class T>
[[nodiscard]] Task<T> within(std::function<T()> fallback, double timeout, std::function<Task<T>(CancelToken)> work)
{
    Promise<T> atDeadline;
    CancelToken token;
    auto timer =
        Deadline::after(timeout, [atDeadline, fallback = std::move(fallback)] { atDeadline.resolve(fallback()); });
    Task<T> worked = work(token);
    Task<T> winner = firstOf(std::vector<Task<T>>{atDeadline.task(), worked});
    // The result is given once the loser has been told to stop, so whoever has it may count on that.
    Promise<T> decided;
    winner.then(inlineExecutor(), [timer, token, decided](const T& value) {
        timer->cancel();
        token.cancel();
        decided.resolve(value);
    });
    return decided.task();
}

} // namespace tolva::ShapeClock
