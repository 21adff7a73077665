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
    winner.then(inlineExecutor(), [timer, token](const T&) {
        timer->cancel();
        token.cancel();
    });
    return winner;
}

} // namespace tolva::ShapeClock
