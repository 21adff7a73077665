#include "linux/trash/FreedesktopTrash.h"

#include "base/Files.h"
#include "base/Time.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva {
namespace {

std::optional<dev_t> deviceOf(const Path& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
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

Status reserveAndMove(const Path& path, const Path& trash, const QString& storedPath)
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
        const int fd = ::open(QFile::encodeName(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failure(Error::system(errno, QStringLiteral("could not write to the Trash")));
        }
        const bool written = ::write(fd, record.constData(), static_cast<size_t>(record.size())) == record.size();
        ::close(fd);
        const Path target = Paths::join(files, candidate);
        if (!written) {
            ::unlink(QFile::encodeName(infoFile).constData());
            return failure(Error::system(EIO, QStringLiteral("could not write to the Trash")));
        }
        if (auto moved = Files::move(path, target, Files::Replace::no); !moved) {
            ::unlink(QFile::encodeName(infoFile).constData());
            if (moved.error().code == EEXIST)
                continue;
            return moved;
        }
        return {};
    }
    return failure(Error::system(EEXIST, QStringLiteral("the Trash has no free name for ") + name));
}

} // namespace

Status FreedesktopTrash::moveToTrash(const Path& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto device = deviceOf(absolute);
    if (!device)
        return failure(Error::system(errno, QStringLiteral("could not trash ") + path));

    const Path homeTrash = Paths::join(Paths::dataHome(), QStringLiteral("Trash"));
    (void)Files::makeFolder(Paths::dataHome(), 0700);
    const auto homeDevice = deviceOf(Paths::dataHome());
    if (homeDevice && *homeDevice == *device)
        return reserveAndMove(absolute, homeTrash, absolute);

    // On another file system the file goes to that file system's own Trash, with a path relative to its top.
    const Path top = topDirectory(absolute, *device);
    const Path trash = Paths::join(top, QStringLiteral(".Trash-%1").arg(::getuid()));
    QString relative = absolute.mid(top.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return reserveAndMove(absolute, trash, relative);
}

} // namespace tolva
