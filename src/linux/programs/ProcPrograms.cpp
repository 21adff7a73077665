#include "linux/programs/ProcPrograms.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tolva {

namespace {

/// The name of this user's process `pid` in the folder /proc, or nothing for another user's or one that ended.
QByteArray nameOf(int proc, long long pid, uid_t me)
{
    std::array<char, 32> path{};
    std::snprintf(path.data(), path.size(), "%lld", pid);
    struct stat owner {};
    if (::fstatat(proc, path.data(), &owner, 0) != 0 || owner.st_uid != me)
        return {};
    std::snprintf(path.data(), path.size(), "%lld/comm", pid);
    const int comm = ::openat(proc, path.data(), O_RDONLY | O_CLOEXEC);
    if (comm < 0)
        return {};
    std::array<char, 64> text{};
    const ssize_t read = ::read(comm, text.data(), text.size());
    ::close(comm);
    auto length = static_cast<qsizetype>(std::max<ssize_t>(read, 0));
    while (length > 0 &&
           (text[static_cast<size_t>(length - 1)] == '\n' || text[static_cast<size_t>(length - 1)] == ' '))
        --length;
    return QByteArray(text.data(), length);
}

} // namespace

std::vector<Programs::Running> ProcPrograms::named(const QString& name) const
{
    // The sibling-app watch looks every few seconds on the main thread. Reading each process's owner and name
    // costs three or four system calls, so only new processes are read; the folder list tells which those are.
    std::vector<Running> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const QByteArray wanted = name.toUtf8();
    const int folder = ::dirfd(proc);
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    const bool fresh = m_looks++ % freshEvery == 0;
    std::unordered_map<qint64, Seen> seen;
    seen.reserve(m_seen.size() + 32);
    while (const dirent* entry = ::readdir(proc)) {
        const char* id = entry->d_name;
        if (*id < '1' || *id > '9')
            continue;
        char* end = nullptr;
        const long long pid = std::strtoll(id, &end, 10);
        if (*end != '\0' || pid == self)
            continue;
        const auto before = m_seen.find(pid);
        Seen now;
        if (!fresh && before != m_seen.end() && before->second.reads >= 2) {
            now = before->second;
        } else {
            now.name = nameOf(folder, pid, me);
            now.reads = before != m_seen.end() ? before->second.reads + 1 : 1;
        }
        if (now.name == wanted)
            found.push_back({pid, name});
        seen.emplace(pid, std::move(now));
    }
    ::closedir(proc);
    m_seen = std::move(seen);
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
