#include "base/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::Files {
namespace {

QByteArray native(const Path& path) { return QFile::encodeName(path); }

/// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

Status writeAll(int fd, QByteArrayView bytes, const Path& path)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failure(Error::system(errno, QStringLiteral("could not write ") + path));
        }
        data += written;
        left -= written;
    }
    return {};
}

} // namespace

Result<QByteArray> read(const Path& path, qint64 limit)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return failure(Error::system(errno, QStringLiteral("could not open ") + path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(Error::system(errno, QStringLiteral("could not read ") + path));
    if (S_ISDIR(st.st_mode))
        return failure(Error::system(EISDIR, QStringLiteral("could not read ") + path));
    if (st.st_size > limit)
        return failure(Error::system(EFBIG, QStringLiteral("could not read ") + path));
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(Error::system(errno, QStringLiteral("could not read ") + path));
        }
        if (got == 0)
            break;
        if (bytes.size() + got > limit)
            return failure(Error::system(EFBIG, QStringLiteral("could not read ") + path));
        bytes.append(buffer, got);
    }
    return bytes;
}

Status writeAtomically(const Path& path, QByteArrayView bytes, int mode)
{
    static std::atomic<unsigned> counter{0};
    const Path aside = Paths::join(
        Paths::parent(path),
        QStringLiteral(".%1.%2-%3.tmp").arg(Paths::lastComponent(path)).arg(::getpid()).arg(counter.fetch_add(1)));
    Fd fd(::open(native(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid())
        return failure(Error::system(errno, QStringLiteral("could not write ") + path));
    auto fail = [&](int errnum) {
        ::unlink(native(aside).constData());
        return failure(Error::system(errnum, QStringLiteral("could not write ") + path));
    };
    if (auto written = writeAll(fd.get(), bytes, path); !written) {
        ::unlink(native(aside).constData());
        return written;
    }
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (::rename(native(aside).constData(), native(path).constData()) != 0)
        return fail(errno);
    return {};
}

Status append(const Path& path, QByteArrayView bytes)
{
    Fd fd(::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd.valid())
        return failure(Error::system(errno, QStringLiteral("could not open ") + path));
    return writeAll(fd.get(), bytes, path);
}

Status makeFolder(const Path& path, int mode)
{
    if (path.isEmpty())
        return failure(Error::system(ENOENT, QStringLiteral("could not create an unnamed folder")));
    if (isFolder(path))
        return {};
    const Path above = Paths::parent(path);
    if (above != path && !isFolder(above)) {
        if (auto made = makeFolder(above, mode); !made)
            return made;
    }
    if (::mkdir(native(path).constData(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return failure(Error::system(errno, QStringLiteral("could not create ") + path));
    if (!isFolder(path))
        return failure(Error::system(ENOTDIR, QStringLiteral("could not create ") + path));
    return {};
}

bool exists(const Path& path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0;
}

bool isFolder(const Path& path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const Path& path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<qint64> size(const Path& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return static_cast<qint64>(st.st_size);
}

Result<QStringList> list(const Path& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return failure(Error::system(ENOENT, QStringLiteral("could not list ") + folder));
    if (!QFileInfo(folder).isReadable())
        return failure(Error::system(EACCES, QStringLiteral("could not list ") + folder));
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

Status move(const Path& from, const Path& to, Replace replace)
{
    const unsigned flags = replace == Replace::yes ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), flags) != 0)
        return failure(Error::system(errno, QStringLiteral("could not move ") + from));
    return {};
}

Status remove(const Path& path)
{
    if (::unlink(native(path).constData()) != 0)
        return failure(Error::system(errno, QStringLiteral("could not remove ") + path));
    return {};
}

Status removeTree(const Path& path)
{
    if (!QDir(path).removeRecursively())
        return failure(Error::system(EIO, QStringLiteral("could not remove ") + path));
    return {};
}

std::optional<double> modificationTime(const Path& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::optional<double> creationTime(const Path& path)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, native(path).constData(), 0, STATX_BTIME | STATX_CTIME, &stx) != 0)
        return std::nullopt;
    const auto& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::optional<Path> fileInside(const Path& folder, QStringView name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (QStringView part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return std::nullopt;
    }
    const Path candidate = Paths::join(folder, name.toString());
    // A link inside the folder may still point out of it: judge an existing file by where it really is.
    const QFileInfo info(candidate);
    if (info.exists() || info.isSymLink()) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        const QString real = info.canonicalFilePath();
        if (realFolder.isEmpty() || real.isEmpty() || !real.startsWith(realFolder + QLatin1Char('/')))
            return std::nullopt;
    }
    return candidate;
}

Result<Path> makePrivateTempFolder(const QString& prefix)
{
    const Path path =
        Paths::join(Paths::tempDir(), prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (::mkdir(native(path).constData(), 0700) != 0)
        return failure(Error::system(errno, QStringLiteral("could not create ") + path));
    return path;
}

} // namespace tolva::Files
