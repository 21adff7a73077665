/*
 * Reads, writes, moves and removes files through POSIX calls, turning errno into an Error that
 * names the path; the simple questions answer with a bool or an optional instead. Reading and
 * in-place writing open first and then judge the open descriptor, while Fd closes it on early
 * returns. Content is replaced either through a renamed temporary file or inside the existing one.
 * Apart from the counter for temporary names and the constant name lists, nothing is kept between
 * calls.
 */
#include "base/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tolva::Files {
namespace {

// The result is a temporary, so its constData() is good only until the end of the full expression
// that calls this.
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
    // Hands the descriptor over: m_fd becomes -1, the destructor then leaves it alone, and closing
    // it is up to the caller.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Loops because write() may take fewer bytes than asked: if 4 of 10 are taken, `data` moves on by
// 4 and `left` becomes 6. Empty input succeeds without a call. After a failure, part of the bytes
// may already be in the file. `path` serves only the error message.
Result<void> writeAll(int fd, QByteArrayView bytes, const Path& path)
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

qint64 limitFor(const Path& path)
{
    // Only the last component counts, compared with case: dictionary-de.json gets dictionaryLimit
    // wherever it lies, Dictionary.json the default.
    const QString name = Paths::lastComponent(path);
    static const QStringList small{QStringLiteral("meta.json"),  QStringLiteral("delivered.json"),
                                   QStringLiteral("shape.json"), QStringLiteral("shaped.json"),
                                   QStringLiteral("claim.json"), QStringLiteral("sent.json")};
    static const QStringList large{QStringLiteral("transcript.json"), QStringLiteral("session.json"),
                                   QStringLiteral("ink.json")};
    if (small.contains(name))
        return smallRecordLimit;
    if (large.contains(name))
        return largeRecordLimit;
    if (name.startsWith(u"dictionary") && name.endsWith(u".json"))
        return dictionaryLimit;
    return defaultReadLimit;
}

Result<QByteArray> read(const Path& path) { return read(path, limitFor(path)); }

Result<int> openForReading(const Path& path, qint64 limit)
{
    // O_NONBLOCK lets a FIFO or a device open at once, so that it can be refused rather than waited on.
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return failure(Error::system(errno, QStringLiteral("could not open ") + path));
    struct stat st {};
    // Asks the descriptor, not the path, so the file that is checked is the one that will be read
    // even if the name changes hands meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        return failure(Error::system(errno, QStringLiteral("could not read ") + path));
    if (S_ISDIR(st.st_mode))
        return failure(Error::system(EISDIR, QStringLiteral("could not read ") + path));
    if (!S_ISREG(st.st_mode))
        return failure(
            Error::system(EINVAL, QStringLiteral("could not read ") + path + QStringLiteral(" (not a regular file)")));
    if (st.st_size > limit)
        return failure(Error::system(EFBIG, QStringLiteral("could not read ") + path));
    // The flag was wanted for the open alone; callers are promised a blocking descriptor.
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0)
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd.release();
}

Result<QByteArray> read(const Path& path, qint64 limit)
{
    auto opened = openForReading(path, limit);
    if (!opened)
        return failure(opened.error());
    Fd fd(*opened);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(Error::system(errno, QStringLiteral("could not read ") + path));
    QByteArray bytes;
    // The size is only a hint for the allocation; the loop reads until the end of the file,
    // whatever length that turns out to be.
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
        // The file may have grown since openForReading measured it, so the limit is checked again
        // before each part is added. With a limit of 100000, a first part of 65536 passes and a
        // second of 40000 is refused, as 105536 is too much.
        if (bytes.size() + got > limit)
            return failure(Error::system(EFBIG, QStringLiteral("could not read ") + path));
        bytes.append(buffer, got);
    }
    return bytes;
}

Result<void> writeAtomically(const Path& path, QByteArrayView bytes, int mode)
{
    static std::atomic<unsigned> counter{0};
    // The temporary file lies in the same folder because rename() cannot cross file systems. For
    // meta.json, process 812 and counter 3 the name is .meta.json.812-3.tmp: the process id keeps
    // programs apart, the counter keeps calls within one program apart.
    const Path aside = Paths::join(
        Paths::parent(path),
        QStringLiteral(".%1.%2-%3.tmp").arg(Paths::lastComponent(path)).arg(::getpid()).arg(counter.fetch_add(1)));
    // O_EXCL makes the open fail if the name is taken, so neither a leftover file nor a link there
    // is ever written into.
    Fd fd(::open(native(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid())
        return failure(Error::system(errno, QStringLiteral("could not write ") + path));
    // The error number comes in as an argument, read before unlink() can change errno.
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
    // release() comes first so that Fd does not close the same number again. A write error may
    // surface only at close, so it is checked while the old file is still in place.
    if (::close(fd.release()) != 0)
        return fail(errno);
    if (::rename(native(aside).constData(), native(path).constData()) != 0)
        return fail(errno);
    return {};
}

namespace {

/// Opens `path` for writing as a regular file only: a link there is refused (O_NOFOLLOW), and a FIFO or device
/// cannot hold the open up (O_NONBLOCK) and is refused once seen.
Result<int> openRegularForWriting(const Path& path, int flags, int mode)
{
    Fd fd(::open(native(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | flags,
                 mode));
    if (!fd.valid())
        return failure(Error::system(errno, QStringLiteral("could not open ") + path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(Error::system(errno, QStringLiteral("could not open ") + path));
    // A FIFO without a reader has already failed the open with ENXIO; one that has a reader, or a
    // device, gets as far as this check.
    if (!S_ISREG(st.st_mode))
        return failure(
            Error::system(EINVAL, QStringLiteral("could not open ") + path + QStringLiteral(" (not a regular file)")));
    if (const int now = ::fcntl(fd.get(), F_GETFL); now >= 0)
        (void)::fcntl(fd.get(), F_SETFL, now & ~O_NONBLOCK);
    return fd.release();
}

} // namespace

// Keeps the file itself and changes its content, unlike writeAtomically: a reader may find it
// empty or half written, and a failure after the truncation does not bring the old content back.
Result<void> writeInPlace(const Path& path, QByteArrayView bytes, int mode)
{
    auto opened = openRegularForWriting(path, 0, mode);
    if (!opened)
        return failure(opened.error());
    Fd fd(*opened);
    // Truncated only once known to be a regular file of ours, never through a link.
    if (::ftruncate(fd.get(), 0) != 0)
        return failure(Error::system(errno, QStringLiteral("could not write ") + path));
    if (auto written = writeAll(fd.get(), bytes, path); !written)
        return written;
    if (::close(fd.release()) != 0)
        return failure(Error::system(errno, QStringLiteral("could not write ") + path));
    return {};
}

Result<void> append(const Path& path, QByteArrayView bytes, int mode)
{
    // With O_APPEND the kernel puts each write() at the current end of the file, wherever another
    // writer has moved it. A long record can still go out in several writes.
    auto opened = openRegularForWriting(path, O_APPEND, mode);
    if (!opened)
        return failure(opened.error());
    Fd fd(*opened);
    return writeAll(fd.get(), bytes, path);
}

Result<void> makeFolder(const Path& path, int mode)
{
    // An existing folder keeps its mode: the person may have opened it up on purpose.
    if (path.isEmpty())
        return failure(Error::system(ENOENT, QStringLiteral("could not create an unnamed folder")));
    if (isFolder(path))
        return {};
    const Path above = Paths::parent(path);
    // Climbs to the nearest existing folder and creates downwards from there: with only /a
    // present, /a/b/c makes /a/b and then /a/b/c. A path that is its own parent ends the climb.
    if (above != path && !isFolder(above)) {
        if (auto made = makeFolder(above, mode); !made)
            return made;
    }
    // EEXIST is let through because another program may have made the folder since the check
    // above. The isFolder call that follows tells this from a file of that name, which ends as
    // ENOTDIR.
    if (::mkdir(native(path).constData(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return failure(Error::system(errno, QStringLiteral("could not create ") + path));
    if (!isFolder(path))
        return failure(Error::system(ENOTDIR, QStringLiteral("could not create ") + path));
    return {};
}

Result<void> makeOwnFolder(const Path& path, int mode)
{
    if (auto made = makeFolder(path, mode); !made)
        return made;
    struct stat st {};
    // makeFolder is content with a link to a folder, since it looks through stat(). lstat() sees
    // the entry itself, so the link shows up here.
    if (::lstat(native(path).constData(), &st) != 0)
        return failure(Error::system(errno, QStringLiteral("could not use ") + path));
    if (S_ISLNK(st.st_mode))
        return failure(Error::system(ELOOP, QStringLiteral("could not use ") + path + QStringLiteral(" (a link)")));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return failure(
            Error::system(EPERM, QStringLiteral("could not use ") + path + QStringLiteral(" (not a folder of ours)")));
    return {};
}

// Creates nothing and gives no reason: a missing path, a link, a file and another user's folder
// all give false.
bool isOwnFolder(const Path& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Follows links, so a dangling link counts as missing, as does a path that stat() fails on for
// lack of permission.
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

// An empty file gives 0; nothing is returned only when stat() fails.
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
    // entryList() reports no errors and would give an empty list here, which callers could not
    // tell from an empty folder.
    if (!QFileInfo(folder).isReadable())
        return failure(Error::system(EACCES, QStringLiteral("could not list ") + folder));
    // QDir::System brings in dangling links, FIFOs and sockets, which the other filters leave out.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

namespace {

/// A rename that never replaces, where the file system cannot say so itself (NFS, many FUSE mounts): a hard link
/// fails when the name is taken, and the old name is then let go. Where links are refused too, the name is
/// checked first, which leaves a moment in which another program could take it.
int moveWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return 0;
        // Saved before the new name is taken back, as that unlink() may change errno. Without
        // taking it back, a failed move would leave the file under both names.
        const int error = errno;
        (void)::unlink(to.constData());
        return error;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat st {};
    // Folders come this way too, as they cannot be hard linked. lstat() makes a dangling link
    // count as a taken name.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

Result<void> move(const Path& from, const Path& to, Replace replace)
{
    const unsigned flags = replace == Replace::yes ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), flags) == 0)
        return {};
    int error = errno;
    // These errors are how a kernel or file system turns down RENAME_NOREPLACE. Others are final:
    // EEXIST means the name is taken, and EXDEV that `to` is on another file system, where nothing
    // is copied.
    if (replace == Replace::no && (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP))
        error = moveWithoutReplacing(native(from), native(to));
    if (error != 0)
        return failure(Error::system(error, QStringLiteral("could not move ") + from));
    return {};
}

// For files and links only: a folder fails, and so does a missing path, which removeTree would
// accept.
Result<void> remove(const Path& path)
{
    if (::unlink(native(path).constData()) != 0)
        return failure(Error::system(errno, QStringLiteral("could not remove ") + path));
    return {};
}

namespace {

/// Removes `name` in the folder `parent`: a file or link by unlinking it, a folder by opening it without
/// following a link and emptying it through its descriptor, so that no link anywhere leads the removal out.
bool removeAt(int parent, const QByteArray& name, int depth)
{
    // Unlinking is tried before anything is known about the entry, so files and links need no
    // separate look that could be out of date by the time of the removal.
    if (::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT)
        return true;
    // Linux answers EISDIR for a folder, POSIX allows EPERM. Each level keeps a descriptor open
    // while it recurses, so the depth is bounded.
    if ((errno != EISDIR && errno != EPERM) || depth > 256)
        return false;
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns `fd` and closedir() closes it; only on failure must it be closed
    // by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // The names are gathered first, because removing entries while readdir() is still going
    // through them may upset the listing.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..")
            names.push_back(entryName);
    }
    bool emptied = true;
    // The call stands to the left of && so that it runs even after an earlier failure: as much as
    // possible is removed, and `emptied` still ends up false.
    for (const QByteArray& entryName : names)
        emptied = removeAt(::dirfd(dir), entryName, depth + 1) && emptied;
    ::closedir(dir);
    return emptied && (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

Result<void> removeTree(const Path& path)
{
    if (path.isEmpty() || !removeAt(AT_FDCWD, native(path), 0))
        return failure(Error::system(errno ? errno : EIO, QStringLiteral("could not remove ") + path));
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
    // Not every file system records a birth time, and the mask says whether stx_btime was filled
    // in.
    const auto& t = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::optional<Path> fileInside(const Path& folder, QStringView name)
{
    // Refused on the text alone, before the disk is touched. A null character would end the name
    // early in the C calls, so that they would see another name than the one checked.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name.contains(QLatin1Char('\\')))
        return std::nullopt;
    // An empty part comes from a doubled or trailing slash, so "a//b" and "a/" are refused along
    // with "a/../b".
    for (QStringView part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return std::nullopt;
    }
    const Path candidate = Paths::join(folder, name.toString());
    // A folder on the way that is a link leads out of the capture, whether or not the file exists yet.
    const QList<QStringView> parts = name.split(QLatin1Char('/'));
    Path walked = folder;
    // The last part is left out and judged below: for a/b/c, only a and a/b are looked at here.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        walked = Paths::join(walked, parts[i].toString());
        struct stat st {};
        if (::lstat(native(walked).constData(), &st) != 0)
            break; // missing: nothing below it exists either
        if (S_ISLNK(st.st_mode))
            return std::nullopt;
    }
    // A link inside the folder may still point out of it: judge an existing file by where it really is.
    const QFileInfo info(candidate);
    // exists() is false for a dangling link, so isSymLink() is asked as well. Such a link has an
    // empty canonical path and is refused.
    if (info.exists() || info.isSymLink()) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        const QString real = info.canonicalFilePath();
        // The added slash matters: without it, /lib/cap2/x would pass as lying inside /lib/cap.
        if (realFolder.isEmpty() || real.isEmpty() || !real.startsWith(realFolder + QLatin1Char('/')))
            return std::nullopt;
    }
    return candidate;
}

Result<Path> makePrivateTempFolder(const QString& prefix)
{
    const Path path =
        Paths::join(Paths::tempDir(), prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // A plain mkdir() rather than makeFolder, which would accept a folder already there; here a
    // taken name is an error, so the folder is always new.
    if (::mkdir(native(path).constData(), 0700) != 0)
        return failure(Error::system(errno, QStringLiteral("could not create ") + path));
    return path;
}

} // namespace tolva::Files
