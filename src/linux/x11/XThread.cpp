/*
 * Runs one thread around one display connection, fed from two sides: the X server's socket and a
 * job queue guarded by m_lock. enqueue() and stop() write to an event counter that run() polls
 * together with the socket, so either can end its sleep. stop() closes the queue first and then
 * waits for the thread, and the destructor closes the connection only after that.
 */
#include "linux/x11/XThread.h"

#include "linux/x11/XErrors.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tolva {
namespace {

/// The XThread whose thread this is, if any.
thread_local const XThread* current = nullptr;

} // namespace

XThread::XThread(QString role) : m_role(std::move(role))
{
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake >= 0)
        m_display = XErrors::survive(XOpenDisplay(nullptr));
}

XThread::~XThread()
{
    stop();
    if (m_display) {
        XErrors::forget(m_display);
        XCloseDisplay(m_display);
    }
    if (m_wake >= 0)
        close(m_wake);
}

void XThread::start(Loop loop)
{
    if (!m_display || m_thread.joinable())
        return;
    m_thread = std::thread([this, loop = std::move(loop)]() mutable { run(std::move(loop)); });
}

void XThread::post(std::function<void()> job) { (void)enqueue(std::move(job)); }

bool XThread::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
    }
    // The counter keeps the wake-up even if the thread is not in poll yet.
    const uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    return true;
}

bool XThread::isCurrent() const { return current == this; }

void XThread::stop()
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_stopping = true;
    }
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)!write(m_wake, &one, sizeof one);
        m_thread.join();
        return;
    }
    // Never started: what was posted runs here, where nothing else uses the connection.
    runRemaining();
}

bool XThread::runJobs()
{
    std::deque<std::function<void()>> now;
    bool stopping = false;
    {
        // The jobs and the stop flag are read under one lock, so when a stop is seen, no accepted
        // job is left in the queue. The jobs run unlocked, since one may post another, which then
        // waits for the next round.
        std::lock_guard lock(m_lock);
        now.swap(m_jobs);
        stopping = m_stopping;
    }
    for (auto& job : now)
        job();
    return !stopping;
}

void XThread::run(Loop loop)
{
    current = this;
    // Linux takes thread names of at most 15 bytes; tolva-clipboard fits exactly.
    const QByteArray name = (QStringLiteral("tolva-") + m_role).toUtf8().left(15);
    pthread_setname_np(pthread_self(), name.constData());
    const int connection = ConnectionNumber(m_display);
    while (runJobs()) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (loop.event)
                loop.event(event);
        }
        const int sleep = loop.idle ? loop.idle() : -1;
        XFlush(m_display);
        // Waiting for a reply in idle() can move events from the socket into Xlib's queue, where
        // poll would not see them.
        if (XPending(m_display) > 0)
            continue;
        pollfd fds[2] = {{connection, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, sleep) > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            (void)!read(m_wake, &count, sizeof count);
        }
    }
    runRemaining();
    XFlush(m_display);
    current = nullptr;
}

void XThread::runRemaining()
{
    // Posting is closed by now, so the jobs that these post in turn are dropped.
    std::deque<std::function<void()>> now;
    {
        std::lock_guard lock(m_lock);
        now.swap(m_jobs);
    }
    for (auto& job : now)
        job();
}

Error XThread::failed(const char* what) const
{
    return Error::plain(QStringLiteral("the %1 %2").arg(m_role, QString::fromLatin1(what)));
}

} // namespace tolva
