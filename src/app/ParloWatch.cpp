#include "app/ParloWatch.h"

#include "base/Log.h"

#include <QMessageBox>
#include <QPushButton>

namespace tolva {

ParloWatch::ParloWatch(Programs& programs, Ask ask)
    : m_programs(programs), m_ask(ask ? std::move(ask) : Ask([] { return alert(); }))
{
    // No desktop service announces new programs, so the watch looks now and then; it costs a read of /proc.
    m_launches.setInterval(lookEveryMs);
    connect(&m_launches, &QTimer::timeout, this, [this] {
        if (!toOffer(m_programs.named(programName), m_asked).empty())
            offerWhenFree();
    });
}

std::vector<Programs::Running> ParloWatch::toOffer(const std::vector<Programs::Running>& running,
                                                   const QSet<qint64>& asked)
{
    for (const Programs::Running& instance : running)
        if (!asked.contains(instance.pid))
            return running;
    return {};
}

ParloWatch::Answer ParloWatch::alert(const std::function<void(uint64_t window)>& bringForward)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Parlo is running"), QStringLiteral("Parlo is running"));
    box.setInformativeText(QStringLiteral("Tolva and Parlo both listen for the hold key. Quit Parlo?"));
    QPushButton* quit = box.addButton(QStringLiteral("Quit Parlo"), QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(quit);
    box.setEscapeButton(later);
    // Tolva has no window in front: the question comes to the front with the keyboard, so that Return and
    // Escape answer it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    // A window manager that keeps programs from taking the focus lets a pager's request through.
    if (bringForward)
        bringForward(box.winId());
    box.exec();
    return box.clickedButton() == quit ? Answer::quitParlo : Answer::notNow;
}

void ParloWatch::offerToQuit()
{
    if (m_asking)
        return;
    // Forget the instances that have ended, so that a process id used again is a new instance.
    for (auto it = m_asked.begin(); it != m_asked.end();)
        it = m_programs.isRunning(*it) ? std::next(it) : m_asked.erase(it);
    const auto running = toOffer(m_programs.named(programName), m_asked);
    if (running.empty())
        return;
    for (const Programs::Running& instance : running)
        m_asked.insert(instance.pid);
    m_asking = true;
    const Answer answer = m_ask();
    Log::write(QStringLiteral("from-parlo: Parlo is running, asked to quit it: ") +
               (answer == Answer::quitParlo ? QStringLiteral("Quit Parlo") : QStringLiteral("Not Now")));
    if (answer == Answer::quitParlo) {
        const auto now = m_programs.named(programName);
        for (const Programs::Running& instance : now)
            m_asked.insert(instance.pid);
        quit(now);
    }
    m_asking = false;
}

void ParloWatch::watchLaunches(std::function<bool()> busy)
{
    m_busy = busy ? std::move(busy) : [] { return false; };
    m_launches.start();
}

void ParloWatch::offerWhenFree()
{
    if (m_asking || m_waiting)
        return;
    if (!m_busy()) {
        offerToQuit();
        return;
    }
    m_waiting = true;
    QTimer::singleShot(retryMs, this, [this] {
        m_waiting = false;
        offerWhenFree();
    });
}

void ParloWatch::quit(const std::vector<Programs::Running>& instances)
{
    for (const Programs::Running& instance : instances)
        if (!m_programs.askToQuit(instance.pid))
            Log::write(QStringLiteral("from-parlo: Parlo (pid %1) did not get the request to quit").arg(instance.pid));
    QTimer::singleShot(checkQuitMs, this, [this, instances] {
        QStringList still;
        for (const Programs::Running& instance : instances)
            if (m_programs.isRunning(instance.pid))
                still << QString::number(instance.pid);
        if (still.isEmpty())
            Log::write(QStringLiteral("from-parlo: Parlo quit"));
        else
            Log::write(QStringLiteral("from-parlo: Parlo (pid %1) still running 5 s after the request to quit")
                           .arg(still.join(QStringLiteral(", "))));
    });
}

} // namespace tolva
