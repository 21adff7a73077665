#include "linux/programs/ProcPrograms.h"

#include <QByteArrayView>
#include <QFile>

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

std::vector<Programs::Running> ProcPrograms::named(const QString& name) const
{
    // The sibling-app watch calls this every few seconds on the main thread, so it reads only what it needs:
    // the process folders once, the owner of each (one stat) and the name of this user's own (one small read).
    std::vector<Running> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const QByteArray wanted = name.toUtf8();
    const int folder = ::dirfd(proc);
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        const char* id = entry->d_name;
        if (*id < '1' || *id > '9')
            continue;
        char* end = nullptr;
        const long long pid = std::strtoll(id, &end, 10);
        if (*end != '\0' || pid == self)
            continue;
        struct stat owner {};
        if (::fstatat(folder, id, &owner, 0) != 0 || owner.st_uid != me)
            continue;
        std::array<char, 32> path{};
        std::snprintf(path.data(), path.size(), "%lld/comm", pid);
        const int comm = ::openat(folder, path.data(), O_RDONLY | O_CLOEXEC);
        if (comm < 0)
            continue;
        std::array<char, 64> text{};
        const ssize_t read = ::read(comm, text.data(), text.size());
        ::close(comm);
        if (read <= 0)
            continue;
        auto length = static_cast<qsizetype>(read);
        while (length > 0 &&
               (text[static_cast<size_t>(length - 1)] == '\n' || text[static_cast<size_t>(length - 1)] == ' '))
            --length;
        if (QByteArrayView(text.data(), length) == wanted)
            found.push_back({pid, name});
    }
    ::closedir(proc);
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
