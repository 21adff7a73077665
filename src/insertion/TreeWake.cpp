/*
 * Keeps, per app, the time of the last request or answer and whether the app has answered, and
 * derives from these how long its tree still needs. Activation events pass through prepare() to
 * request(), which hands the accessibility call to the runner; the answer is recorded there,
 * possibly on another thread. One mutex guards the shared maps and the watched desktop.
 */
#include "insertion/TreeWake.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "platform/Accessibility.h"
#include "platform/Desktop.h"

#include <QCoreApplication>

#include <algorithm>

namespace tolva {

TreeWake::TreeWake(Accessibility& accessibility, Clock& clock, Runner runner)
    : m_accessibility(accessibility), m_clock(clock),
      m_runner(runner ? std::move(runner) : Runner([](std::function<void()> fn) { runInBackground(std::move(fn)); }))
{
}

TreeWake::~TreeWake() { stopWatch(); }

// Joining pid and bundle keeps a pid reused by another app from counting as already woken.
QString TreeWake::key(int32_t pid, const QString& bundle)
{
    return QString::number(pid) + u'/' + (bundle.isEmpty() ? QStringLiteral("?") : bundle);
}

void TreeWake::request(int32_t pid, const QString& bundle)
{
    const QString app = key(pid, bundle);
    {
        std::lock_guard lock(m_lock);
        // Only an answer of "on" stops further requests; after a time-out or an absent tree, the
        // next call asks again and restarts the time.
        if (m_woken.contains(app))
            return;
        m_askedAt.insert(app, m_clock.hostTime());
    }
    m_runner([this, pid, app, bundle] {
        // Called without the lock, so a slow app does not hold up settled() or other requests.
        const WakeAnswer answer = m_accessibility.wake(pid);
        const QString outcome = answer == WakeAnswer::on           ? QStringLiteral("on")
                                : answer == WakeAnswer::unanswered ? QStringLiteral("retry:timeout")
                                                                   : QStringLiteral("retry:absent");
        bool first = false;
        {
            std::lock_guard lock(m_lock);
            if (answer == WakeAnswer::on) {
                m_woken.insert(app);
                // Settling counts from the answer, not the request: asked at 10.0 and answered at
                // 11.5, the tree is settled from 14.5.
                m_askedAt.insert(app, m_clock.hostTime());
            }
            const QString logged = app + u'#' + outcome;
            // Repeated retries with the same outcome log one line per app.
            first = !m_logged.contains(logged);
            m_logged.insert(logged);
        }
        if (first)
            Log::write(QStringLiteral("dictation: wake-tree bundle=%1 manual=%2")
                           .arg(bundle.isEmpty() ? QStringLiteral("?") : bundle, outcome));
    });
}

void TreeWake::prepare(const FrontWindow& window)
{
    if (window.pid <= 0 || window.pid == static_cast<int32_t>(QCoreApplication::applicationPid()))
        return;
    request(window.pid, window.wmClass);
}

bool TreeWake::settled(int32_t pid, const QString& bundle) const
{
    const QString app = key(pid, bundle);
    std::lock_guard lock(m_lock);
    const auto asked = m_askedAt.constFind(app);
    if (asked == m_askedAt.constEnd())
        return true;
    if (!m_woken.contains(app))
        return false;
    return m_clock.hostTime() - *asked >= settleWindow;
}

// Zero does not prove that the tree has settled: an app still silent 5 s after the request gives 0
// here while settled() says false.
double TreeWake::settleLeft(int32_t pid, const QString& bundle) const
{
    if (settled(pid, bundle))
        return 0;
    // Taken only after settled() has released it, because std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard lock(m_lock);
    const auto asked = m_askedAt.constFind(key(pid, bundle));
    if (asked == m_askedAt.constEnd())
        return 0;
    return std::clamp(settleWindow - (m_clock.hostTime() - *asked), 0.0, settleWindow);
}

// While a watch is on, a further call does nothing, even for another desktop. The desktop is kept
// by pointer and must live until stopWatch().
void TreeWake::startWatch(Desktop& desktop)
{
    {
        std::lock_guard lock(m_lock);
        if (m_watching)
            return;
        m_watching = &desktop;
    }
    if (const auto front = desktop.frontWindow())
        prepare(*front);
    desktop.setActivationHandler([this](const FrontWindow& window) { prepare(window); });
}

void TreeWake::stopWatch()
{
    Desktop* desktop = nullptr;
    {
        std::lock_guard lock(m_lock);
        // The swap leaves null behind, so a second stop, such as the destructor's after an
        // explicit one, does nothing.
        std::swap(desktop, m_watching);
    }
    if (desktop)
        desktop->setActivationHandler({});
}

} // namespace tolva
