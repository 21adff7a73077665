#pragma once

#include "base/Result.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

using Display = struct _XDisplay;
union _XEvent;

namespace tolva {

/// A display connection of its own, read on a thread of its own: the thread handles the connection's events as
/// they arrive and runs the jobs posted to it, one at a time, in the order they were posted. Xlib lets only one
/// thread use a connection, so everything done on `display()` once the thread runs is done on it.
///
/// Callers wait for the thread at most the time-out each of their calls gives, and nothing the thread runs may wait
/// for them. Each round it runs the jobs posted so far, hands every event read off the connection to `Loop::event`,
/// asks `Loop::idle`, flushes, and sleeps until the server or a new job wakes it. The owner chooses the time-outs
/// and the longest sleep, since they follow from its own work.
///
/// Named after its role ("clipboard"): the thread shows as "tolva-clipboard", and a call that is not answered
/// fails with "the clipboard did not answer".
class XThread {
    /// What a call of `Job` gives: the job's value, or the value of the `Result` it returns.
    template <class Job> struct Answer {
        template <class T> struct Unwrapped {
            using type = T;
        };
        template <class T> struct Unwrapped<Result<T>> {
            using type = T;
        };
        using Value = typename Unwrapped<std::invoke_result_t<Job&>>::type;
    };

public:
    /// What the thread does besides its jobs; both run on the thread.
    struct Loop {
        /// Each event read off the connection, in order.
        std::function<void(_XEvent&)> event;
        /// Once the jobs and events at hand are done, before the thread sleeps: the longest it may sleep before
        /// it asks again, in milliseconds, or -1 to sleep until woken. Empty: until woken.
        std::function<int()> idle;
    };

    /// Opens the connection; `display()` is null when the display cannot be reached. Its errors fail only their
    /// own request (XErrors::survive).
    explicit XThread(QString role);
    XThread(const XThread&) = delete;
    XThread& operator=(const XThread&) = delete;
    /// Stops the thread, then closes the connection.
    ~XThread();

    /// The connection: for the thread, and for its owner before start() and after stop().
    [[nodiscard]] Display* display() const { return m_display; }

    /// Starts the thread; jobs posted before it wait for it. Called once, with a connection.
    void start(Loop loop);

    /// Queues `job` for the thread and returns at once. Once stopped, the job is dropped.
    void post(std::function<void()> job);

    /// Runs `job` on the thread and gives its result, waiting for it at most `timeout`. Called on the thread
    /// itself, it runs the job in place, since the thread cannot wait for its own work. A job that returns a
    /// `Result` gives that `Result`. Fails at once without a connection or once stopped, and after `timeout` when
    /// the thread did not answer; the job then still runs later, so it must own what it uses (capture by value).
    template <class Job> auto call(std::chrono::milliseconds timeout, Job job) -> Result<typename Answer<Job>::Value>;

    /// Whether the calling thread is this thread.
    [[nodiscard]] bool isCurrent() const;

    /// Runs the jobs already posted, stops the thread and waits for it; later calls fail and later jobs are
    /// dropped. The connection stays open for the owner until the XThread is destroyed. Safe to call twice, but
    /// not from the thread itself.
    void stop();

private:
    /// Queues `job` unless stopped; false when it was dropped.
    bool enqueue(std::function<void()> job);
    /// Runs what was posted; false once a stop was asked for.
    bool runJobs();
    /// Runs what was posted before the stop.
    void runRemaining();
    void run(Loop loop);
    /// "the clipboard did not answer"
    [[nodiscard]] Error failed(const char* what) const;

    QString m_role;
    Display* m_display = nullptr;
    int m_wake = -1; // an event counter that ends the thread's sleep
    std::thread m_thread;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
};

template <class Job>
auto XThread::call(std::chrono::milliseconds timeout, Job job) -> Result<typename Answer<Job>::Value>
{
    using Out = Result<typename Answer<Job>::Value>;
    if (!m_display)
        return failure(Error::plain(QStringLiteral("no display")));
    if (isCurrent())
        return Out(job());
    auto promise = std::make_shared<std::promise<Out>>();
    std::future<Out> future = promise->get_future();
    if (!enqueue([promise, job = std::move(job)]() mutable { promise->set_value(Out(job())); }))
        return failure(failed("has stopped"));
    if (future.wait_for(timeout) != std::future_status::ready)
        return failure(failed("did not answer"));
    return future.get();
}

} // namespace tolva
