#include "linux/programs/ProcPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace tolva {
namespace {

QString commandName(const QString& pid)
{
    QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

std::vector<Programs::Running> ProcPrograms::named(const QString& name) const
{
    std::vector<Running> found;
    const uint me = getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == getpid())
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + entry).ownerId() != me)
            continue;
        if (commandName(entry) == name)
            found.push_back({pid, name});
    }
    return found;
}

bool ProcPrograms::askToQuit(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0; }

bool ProcPrograms::isRunning(qint64 pid) const
{
    // A zombie has let go of everything; it counts as ended.
    QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

} // namespace tolva
