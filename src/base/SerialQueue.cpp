#include "base/SerialQueue.h"

#include "base/AppInfo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <utility>

namespace tolva {

struct SerialQueue::State {
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool stopped = false;
    bool leftAtQuit = false;
    bool running = false;
    std::thread thread;
    std::thread::id threadId;

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                running = false;
                wake.wait(lock, [&] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
                running = true;
            }
            task();
        }
    }
};

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::shared_ptr<SerialQueue::State>*>& registry()
{
    static std::set<std::shared_ptr<SerialQueue::State>*> queues;
    return queues;
}

} // namespace

SerialQueue::SerialQueue(QString label) : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_state->thread = std::thread([state = m_state] {
        const QByteArray name = state->label.right(15).toUtf8();
        pthread_setname_np(pthread_self(), name.constData());
        state->run();
    });
    m_state->threadId = m_state->thread.get_id();
    std::lock_guard lock(registryMutex());
    registry().insert(&m_state);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(registryMutex());
        registry().erase(&m_state);
    }
    stop();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->stopping) {
            m_state->tasks.push_back(std::move(task));
            m_state->wake.notify_one();
            return;
        }
    }
    // The queue has stopped at shut-down; what still arrives runs in place rather than being lost.
    task();
}

void SerialQueue::sync(const std::function<void()>& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    // The signal lives as long as either side holds it: the caller may return and unwind its stack while the
    // queue is still unlocking and notifying.
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
    };
    const auto state = std::make_shared<Done>();
    async([&task, state] {
        task();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->signal.notify_one();
    });
    std::unique_lock lock(state->mutex);
    state->signal.wait(lock, [&] { return state->done; });
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == m_state->threadId; }

const QString& SerialQueue::label() const { return m_state->label; }

void SerialQueue::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped)
            return;
        m_state->stopping = true;
        m_state->wake.notify_one();
    }
    if (m_state->thread.joinable()) {
        if (isCurrent())
            m_state->thread.detach();
        else
            m_state->thread.join();
    }
    std::lock_guard lock(m_state->mutex);
    m_state->stopped = true;
}

void SerialQueue::leaveAtQuit()
{
    std::lock_guard lock(m_state->mutex);
    m_state->leftAtQuit = true;
}

namespace {

QThreadPool& readingPool()
{
    // Never destroyed: its threads may still run when the process ends.
    static auto* pool = new QThreadPool;
    return *pool;
}

/// The threads that runOnOwnThread() started and that still run.
struct OwnThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;

    void waitUntilNone()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return running == 0; });
    }
};

OwnThreads& ownThreads()
{
    // Never destroyed: a thread that ends as the process does still counts itself out.
    static auto* threads = new OwnThreads;
    return *threads;
}

} // namespace

bool SerialQueue::stopAll()
{
    bool allEnded = true;
    std::vector<std::shared_ptr<State>> states;
    {
        std::lock_guard lock(registryMutex());
        for (auto* state : registry())
            states.push_back(*state);
    }
    for (auto& state : states) {
        {
            std::lock_guard lock(state->mutex);
            if (state->stopped)
                continue;
            if (state->leftAtQuit && (state->running || !state->tasks.empty())) {
                allEnded = false;
                continue;
            }
            state->stopping = true;
            state->wake.notify_one();
        }
        if (state->thread.joinable() && state->thread.get_id() != std::this_thread::get_id())
            state->thread.join();
        std::lock_guard lock(state->mutex);
        state->stopped = true;
    }
    // Work on either side may hand more to the other while it ends.
    QThreadPool& shared = *QThreadPool::globalInstance();
    do {
        shared.waitForDone();
        ownThreads().waitUntilNone();
    } while (shared.activeThreadCount() > 0);
    return allEnded && readingPool().activeThreadCount() == 0;
}

SerialQueue& SerialQueue::named(const char* suffix)
{
    static std::mutex mutex;
    // The queues live as long as the process; stopAll() ends their threads before exit.
    static auto* queues = new std::map<std::string, SerialQueue*>;
    std::lock_guard lock(mutex);
    auto& queue = (*queues)[suffix];
    if (!queue)
        queue = new SerialQueue(QString::fromLatin1(AppInfo::bundleId) + QString::fromLatin1(suffix));
    return *queue;
}

namespace {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

/// A task on its way to the thread of the object it is posted to.
class HandedTask : public QEvent {
public:
    explicit HandedTask(std::function<void()> task) : QEvent(kind()), m_task(std::move(task)) {}
    static QEvent::Type kind()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    void run() { m_task(); }

private:
    std::function<void()> m_task;
};

/// The main thread's hands; made by whichever thread hands over first, then moved to the main thread. They live
/// as long as the process.
TaskHands& mainHands(QCoreApplication& app)
{
    static TaskHands* const made = [&app] {
        auto* hands = new TaskHands;
        hands->moveToThread(app.thread());
        return hands;
    }();
    return *made;
}

} // namespace

void TaskHands::hand(std::function<void()> task)
{
    auto* event = new HandedTask(std::move(task));
#if defined(__SANITIZE_THREAD__)
    // Qt's event queue is ordered by a lock that the thread sanitizer cannot see; the event itself tells it that
    // everything done before the hand-over is seen by the task.
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(this, event);
}

void TaskHands::handAndWait(const std::function<void()>& task)
{
    if (QThread::currentThread() == thread()) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    hand([&] {
        task();
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return done; });
}

bool TaskHands::event(QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
    if (event->type() != HandedTask::kind())
        return QObject::event(event);
    static_cast<HandedTask*>(event)->run();
    return true;
}

void runOnMain(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    mainHands(*app).hand(std::move(task));
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

/// Between two tasks a pooled thread runs only Qt's own bookkeeping, which files the thread among the idle ones
/// under a lock inside Qt that the thread sanitizer cannot see; two threads doing so read as a race on Qt's list.
/// The sanitizer looks away from a pooled thread from the end of one of our tasks to the start of the next.
class PoolGaps {
public:
    ~PoolGaps() { taskStarts(); } // a thread that ends after its idle time must not end unwatched
    void taskStarts()
    {
        if (std::exchange(m_ignoring, false))
            __tsan_ignore_thread_end();
    }
    void taskEnded()
    {
        __tsan_ignore_thread_begin();
        m_ignoring = true;
    }

private:
    bool m_ignoring = false;
};

thread_local PoolGaps poolGaps;

} // namespace
#endif

namespace {

void startOn(QThreadPool& pool, std::function<void()> task)
{
#if defined(__SANITIZE_THREAD__)
    // Qt's pool hands the task to its thread under a lock that the thread sanitizer cannot see. The task goes over
    // on the heap, released here and acquired there, and the pool carries only its address.
    auto* handed = new std::function<void()>(std::move(task));
    __tsan_release(handed);
    task = [handed] {
        __tsan_acquire(handed);
        poolGaps.taskStarts();
        // The task and what it holds are let go here, while the sanitizer still watches.
        std::unique_ptr<std::function<void()>>(handed)->operator()();
        poolGaps.taskEnded();
    };
#endif
    pool.start(std::move(task), QThread::LowPriority);
}

} // namespace

void runInBackground(std::function<void()> task) { startOn(*QThreadPool::globalInstance(), std::move(task)); }

void runReadingInBackground(std::function<void()> task) { startOn(readingPool(), std::move(task)); }

void runOnOwnThread(std::function<void()> task)
{
    OwnThreads& threads = ownThreads();
    {
        std::lock_guard lock(threads.mutex);
        ++threads.running;
    }
    std::thread([&threads, task = std::move(task)]() mutable {
        pthread_setname_np(pthread_self(), "tolva-own");
        task();
        // What the task holds is let go before quitting may go on.
        task = nullptr;
        std::lock_guard lock(threads.mutex);
        if (--threads.running == 0)
            threads.ended.notify_all();
    }).detach();
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

Executor mainExecutor()
{
    return [](std::function<void()> task) { runOnMain(std::move(task)); };
}

Executor executorOf(SerialQueue& queue)
{
    return [&queue](std::function<void()> task) { queue.async(std::move(task)); };
}

Executor inlineExecutor()
{
    return [](std::function<void()> task) { task(); };
}

Executor backgroundExecutor()
{
    return [](std::function<void()> task) { runInBackground(std::move(task)); };
}

Executor ownThreadExecutor()
{
    return [](std::function<void()> task) { runOnOwnThread(std::move(task)); };
}

} // namespace tolva
