#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tolva {

/// Runs one task at a time, in the order they were queued, on a thread of its own.
/// Queues are named after their role ("app.tolva.Tolva.log"); the name shows in debuggers and thread lists.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;
    ~SerialQueue();

    /// Queues `task` and returns at once.
    void async(std::function<void()> task);
    /// Runs `task` on the queue and waits for it. Called from the queue itself, it runs the task in place.
    void sync(const std::function<void()>& task);
    /// Whether the calling thread is this queue's thread.
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] const QString& label() const;

    /// Runs what is queued and stops the thread; later tasks run on the caller's thread.
    void stop();
    /// The queue's work only reads, or is taken up again at the next launch: quitting does not wait for it.
    void leaveAtQuit();
    /// Stops every queue that still runs and waits for the background threads. A queue left at quit is stopped
    /// only when idle, and work handed to runReadingInBackground() is not waited for; false when some of that
    /// still runs, and the process should then end without destroying what it uses. `main` calls this before
    /// static objects are destroyed.
    static bool stopAll();

    /// A queue labelled with the app's id followed by `suffix` (".log"), made once and kept for the process.
    static SerialQueue& named(const char* suffix);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

/// Runs the tasks handed to it on the event loop of the thread it lives on, in the order they were handed over;
/// safe from any thread. Unlike a queued call, the hand-over is one that the thread sanitizer sees.
class TaskHands : public QObject {
public:
    /// Hands `task` over and returns at once.
    void hand(std::function<void()> task);
    /// Hands `task` over and waits until it has run; on the object's own thread, runs it in place.
    void handAndWait(const std::function<void()>& task);

protected:
    bool event(QEvent* event) override;
};

/// Runs `task` on the main thread's event loop, soon; safe from any thread.
void runOnMain(std::function<void()> task);
/// Runs `task` on the shared pool of background threads, at utility priority.
void runInBackground(std::function<void()> task);
/// Runs `task` on background threads that quitting does not wait for: work that only reads (a model's load and
/// warm-up) and holds nothing that must be saved.
void runReadingInBackground(std::function<void()> task);
/// Runs `task` on a thread of its own, started for it: work that waits for other work (a transcription, another
/// task's value). Waiting on a worker of the shared pool could hold the very worker that the awaited work needs,
/// and on one processor the pool has only one. Quitting waits for it, as for the shared pool.
void runOnOwnThread(std::function<void()> task);
/// Whether the caller is on the main thread.
[[nodiscard]] bool isMainThread();

/// Where a continuation runs: on the main thread, on a queue, or in place.
using Executor = std::function<void(std::function<void()>)>;
[[nodiscard]] Executor mainExecutor();
[[nodiscard]] Executor executorOf(SerialQueue& queue);
[[nodiscard]] Executor inlineExecutor();
[[nodiscard]] Executor backgroundExecutor();
/// Each task on a thread of its own (runOnOwnThread).
[[nodiscard]] Executor ownThreadExecutor();

} // namespace tolva
