#include "base/Log.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/SerialQueue.h"
#include "base/Time.h"

#include <QDateTime>

#include <cmath>
#include <mutex>

namespace tolva {
namespace {

std::mutex pathMutex;

Path& currentPath()
{
    static Path path = Paths::logFile();
    return path;
}

SerialQueue& logQueue() { return SerialQueue::named(".log"); }

void appendLine(const Path& path, const QByteArray& line)
{
    const Path old = Paths::join(Paths::parent(path), QStringLiteral("Tolva.old.log"));
    if (const auto size = Files::size(path); size && *size > Log::rotateAbove) {
        (void)Files::remove(old);
        (void)Files::move(path, old, Files::Replace::yes);
    }
    // Lines are only ever appended: a log that cannot be opened loses that line, never the earlier ones.
    if (!Files::append(path, line)) {
        (void)Files::makeFolder(Paths::parent(path), 0700);
        (void)Files::append(path, line);
    }
}

} // namespace

void Log::write(const QString& text)
{
    // The time is taken in UTC and turned local by Time alone, which keeps time-zone work on one lock.
    const QByteArray line =
        (Time::formatLocal(QDateTime::currentDateTimeUtc(), u"yyyy-MM-dd HH:mm:ss") + QLatin1Char(' ') + text)
            .toUtf8() +
        '\n';
    // The line carries a path of its own rather than one sharing its text with the current path: that one would
    // be let go on the log's thread while setPath replaces the current path on another, an order that Qt's
    // reference count keeps inside Qt, where the thread sanitizer cannot see it.
    const Path current = path();
    const Path target(current.constData(), current.size());
    logQueue().async([target, line] { appendLine(target, line); });
}

void Log::flush()
{
    logQueue().sync([] {});
}

Path Log::path()
{
    std::lock_guard lock(pathMutex);
    return currentPath();
}

void Log::setPath(const Path& path)
{
    std::lock_guard lock(pathMutex);
    currentPath() = path;
}

double Log::clockSeconds() { return monotonicSeconds(); }

void Log::reportIfSlow(const char* label, double start)
{
    const double ms = (monotonicSeconds() - start) * 1000.0;
    if (ms >= 100.0)
        write(QStringLiteral("sphere: main thread busy %1ms (%2)")
                  .arg(static_cast<long long>(std::llround(ms)))
                  .arg(QString::fromUtf8(label)));
}

} // namespace tolva
