/*
 * Polls a condition on the calling thread, handling Qt events between tries if an application
 * exists.
 */
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tolva::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        // One last try, since the condition may have just come true.
        if (elapsed.elapsed() > scaled(timeout).count())
            return condition();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace tolva::test
