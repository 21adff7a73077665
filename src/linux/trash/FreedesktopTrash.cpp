#include "linux/trash/FreedesktopTrash.h"

#include "base/Files.h"
#include "base/Time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva {
namespace {

QByteArray native(const Path& path) { return QFile::encodeName(path); }

std::optional<struct stat> statOf(const Path& path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<dev_t> deviceOf(const Path& path)
{
    const auto st = statOf(path);
    return st ? std::optional<dev_t>(st->st_dev) : std::nullopt;
}

std::optional<dev_t> realDeviceOf(const Path& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

/// The mount point that holds `path`: the highest ancestor on the same device.
Path topDirectory(const Path& path, dev_t device)
{
    Path top = Paths::parent(path);
    for (;;) {
        const Path up = Paths::parent(top);
        if (up == top || deviceOf(up) != device)
            return top;
        top = up;
    }
}

/// A trash folder that may be used: a real folder (no link to elsewhere) of this user's, created when missing.
bool usableOwnFolder(const Path& path)
{
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const auto st = statOf(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::getuid();
}

/// The trash folders of a file system other than the home folder's, in the order they are to be tried: the
/// administrator's shared ".Trash" (a real folder with the sticky bit) with a folder of this user's inside, then
/// this user's own ".Trash-<uid>" at the top.
std::vector<Path> volumeTrashes(const Path& top)
{
    std::vector<Path> trashes;
    const Path shared = Paths::join(top, QStringLiteral(".Trash"));
    if (const auto st = statOf(shared); st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
        const Path mine = Paths::join(shared, QString::number(::getuid()));
        if (usableOwnFolder(mine))
            trashes.push_back(mine);
    }
    const Path own = Paths::join(top, QStringLiteral(".Trash-%1").arg(::getuid()));
    if (usableOwnFolder(own))
        trashes.push_back(own);
    return trashes;
}

/// Copies a file, a link or a whole folder to `to`, which must not exist yet.
Result<void> copyTree(const Path& from, const Path& to)
{
    const auto st = statOf(from);
    if (!st)
        return failure(Error::system(errno, QStringLiteral("could not read ") + from));
    if (S_ISLNK(st->st_mode)) {
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(from));
        if (::symlink(target.constData(), native(to).constData()) != 0)
            return failure(Error::system(errno, QStringLiteral("could not copy ") + from));
        return {};
    }
    if (S_ISDIR(st->st_mode)) {
        if (::mkdir(native(to).constData(), st->st_mode & 07777) != 0)
            return failure(Error::system(errno, QStringLiteral("could not copy ") + from));
        auto names = Files::list(from);
        if (!names)
            return failure(names.error());
        for (const QString& name : *names)
            if (auto copied = copyTree(Paths::join(from, name), Paths::join(to, name)); !copied)
                return copied;
        return {};
    }
    if (!QFile::copy(from, to))
        return failure(Error::system(EIO, QStringLiteral("could not copy ") + from));
    return {};
}

Result<void> removeTree(const Path& path)
{
    const auto st = statOf(path);
    return st && S_ISDIR(st->st_mode) ? Files::removeTree(path) : Files::remove(path);
}

/// Another file system's trash is not at hand: the home trash takes a copy, and the original goes only once the
/// copy is whole, so that a failure leaves the file where it was.
Result<void> copyThenRemove(const Path& from, const Path& to)
{
    if (auto copied = copyTree(from, to); !copied) {
        (void)removeTree(to);
        return copied;
    }
    if (auto removed = removeTree(from); !removed)
        return failure(Error::system(removed.error().code,
                                     QStringLiteral("the Trash holds a copy, but the original could not be removed: ") +
                                         removed.error().message));
    return {};
}

enum class Transfer { rename, copy };

Result<void> reserveAndMove(const Path& path, const Path& trash, const QString& storedPath, Transfer transfer)
{
    const Path files = Paths::join(trash, QStringLiteral("files"));
    const Path info = Paths::join(trash, QStringLiteral("info"));
    if (auto made = Files::makeFolder(files, 0700); !made)
        return made;
    if (auto made = Files::makeFolder(info, 0700); !made)
        return made;

    const QString name = Paths::lastComponent(path);
    const QByteArray record =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(storedPath, "/") +
        "\nDeletionDate=" + Time::formatLocal(QDateTime::currentDateTimeUtc(), u"yyyy-MM-ddTHH:mm:ss").toUtf8() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(n);
        const Path infoFile = Paths::join(info, candidate + QStringLiteral(".trashinfo"));
        // Creating the info file exclusively reserves the name against other programs trashing at the same time.
        const int fd = ::open(native(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failure(Error::system(errno, QStringLiteral("could not write to the Trash")));
        }
        const bool written = ::write(fd, record.constData(), static_cast<size_t>(record.size())) == record.size();
        ::close(fd);
        const Path target = Paths::join(files, candidate);
        if (!written) {
            ::unlink(native(infoFile).constData());
            return failure(Error::system(EIO, QStringLiteral("could not write to the Trash")));
        }
        if (statOf(target)) {
            ::unlink(native(infoFile).constData());
            continue;
        }
        auto moved =
            transfer == Transfer::rename ? Files::move(path, target, Files::Replace::no) : copyThenRemove(path, target);
        if (!moved) {
            // A copy that could not remove its original stays in the Trash with its record: nothing is lost.
            if (!statOf(target))
                ::unlink(native(infoFile).constData());
            if (moved.error().code == EEXIST)
                continue;
            return moved;
        }
        return {};
    }
    return failure(Error::system(EEXIST, QStringLiteral("the Trash has no free name for ") + name));
}

} // namespace

Result<void> FreedesktopTrash::moveToTrash(const Path& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto device = deviceOf(absolute);
    if (!device)
        return failure(Error::system(errno, QStringLiteral("could not trash ") + path));

    const Path homeTrash = Paths::join(Paths::dataHome(), QStringLiteral("Trash"));
    (void)Files::makeFolder(homeTrash, 0700);
    // The home Trash counts where it really is: the data folder may be a link to another disk.
    const auto homeDevice = realDeviceOf(homeTrash);
    if (homeDevice && *homeDevice == *device) {
        auto moved = reserveAndMove(absolute, homeTrash, absolute, Transfer::rename);
        // A bind mount shares the device of the home folder but refuses a rename across it.
        if (moved || moved.error().code != EXDEV)
            return moved;
        return reserveAndMove(absolute, homeTrash, absolute, Transfer::copy);
    }

    // On another file system the file goes to that file system's own Trash, with a path relative to its top.
    const Path top = m_topOf ? m_topOf(absolute) : topDirectory(absolute, *device);
    QString relative = absolute.mid(top.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    for (const Path& trash : volumeTrashes(top))
        if (auto moved = reserveAndMove(absolute, trash, relative, Transfer::rename); moved)
            return moved;
    // Where that file system has no Trash this user may write to, the home Trash takes a copy.
    return reserveAndMove(absolute, homeTrash, absolute, Transfer::copy);
}

} // namespace tolva
