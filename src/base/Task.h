#pragma once

#include "base/CancelToken.h"
#include "base/SerialQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace tolva {

/// The value of a task that gives none.
using Done = std::monostate;

/// A value that arrives later, once. Continuations run on the executor they name.
/// A task is a handle: copies share the one result.
template <class T> class Task {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<T> value;
        std::vector<std::function<void(const T&)>> waiting;
    };

    Task() : m_state(std::make_shared<State>()) {}
    explicit Task(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    /// A task that is already done.
    static Task ready(T value)
    {
        Task task;
        task.m_state->value = std::move(value);
        return task;
    }

    [[nodiscard]] bool isReady() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }

    /// Calls `fn` with the value on `executor` once it has arrived (at once when it has).
    void then(Executor executor, std::function<void(const T&)> fn) const
    {
        auto deliver = [executor = std::move(executor), fn = std::move(fn)](const T& value) {
            executor([fn, value] { fn(value); });
        };
        std::unique_lock lock(m_state->mutex);
        if (m_state->value) {
            const T value = *m_state->value;
            lock.unlock();
            deliver(value);
            return;
        }
        m_state->waiting.push_back(std::move(deliver));
    }

    /// Blocks until the value arrives or `timeout` passes; nothing when it has not. Never on the main loop, nor on a
    /// worker of the shared pool: the work that gives the value may be queued behind the waiter (a thread of its
    /// own waits, see runOnOwnThread).
    [[nodiscard]] std::optional<T> wait(std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->arrived.wait_for(lock, timeout, [&] { return m_state->value.has_value(); }))
            return std::nullopt;
        return *m_state->value;
    }

    [[nodiscard]] const std::shared_ptr<State>& state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
};

/// The writing end of a task. The first value given wins; later ones are ignored.
template <class T> class Promise {
public:
    Promise() = default;

    [[nodiscard]] Task<T> task() const { return m_task; }

    /// Gives the task its value; false when it already had one.
    bool resolve(T value) const
    {
        const auto& state = m_task.state();
        std::vector<std::function<void(const T&)>> waiting;
        {
            std::lock_guard lock(state->mutex);
            if (state->value)
                return false;
            state->value = std::move(value);
            waiting.swap(state->waiting);
        }
        state->arrived.notify_all();
        for (auto& fn : waiting)
            fn(*state->value);
        return true;
    }

private:
    Task<T> m_task;
};

/// Runs `work` on `executor` and gives its result as a task.
template <class T> [[nodiscard]] Task<T> runTask(Executor executor, std::function<T()> work)
{
    Promise<T> promise;
    executor([promise, work = std::move(work)] { promise.resolve(work()); });
    return promise.task();
}

/// The first of `tasks` to finish wins. The others run on, and their results are dropped:
/// nothing here waits for a loser.
template <class T> [[nodiscard]] Task<T> firstOf(const std::vector<Task<T>>& tasks)
{
    Promise<T> promise;
    for (const auto& task : tasks)
        task.then(inlineExecutor(), [promise](const T& value) { promise.resolve(value); });
    return promise.task();
}

} // namespace tolva
