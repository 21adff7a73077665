/*
 * Lists a library's captures by date and narrows folder permissions to the owner. Listing takes
 * each date from the name where it can, through a cache shared by all callers under a mutex, and
 * falls back to the creation time. The permission pass walks that same listing, so a folder it
 * leaves out is not touched either.
 */
#include "library/Library.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolva::Library {
namespace {

std::mutex namedLock;

QHash<QString, QDateTime>& named()
{
    static QHash<QString, QDateTime> cache;
    return cache;
}

// For "2025-03-07_091502-2.tolva", the extension is cut off and the first 17 of the remaining 19
// characters, "2025-03-07_091502", are read as local time 09:15:02 on 7 March 2025.
std::optional<QDateTime> datePrefix(QStringView name)
{
    const QString suffix = QLatin1Char('.') + QLatin1String(RecordingPackage::ext);
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    if (name.size() < 17)
        return std::nullopt;
    return Time::parseLocal(name.left(17), u"yyyy-MM-dd_HHmmss");
}

} // namespace

std::optional<QDateTime> namedDate(const QString& name)
{
    {
        std::lock_guard lock(namedLock);
        // The date is copied out while the lock is held, since an insert from another thread could
        // invalidate the iterator.
        if (auto it = named().constFind(name); it != named().constEnd())
            return *it;
    }
    auto date = RecordingPackage::date(name);
    if (!date)
        date = datePrefix(name);
    // Only dates that were found are cached; an undated name is parsed again on each call.
    if (!date)
        return std::nullopt;
    std::lock_guard lock(namedLock);
    named().insert(name, *date);
    return date;
}

QList<Path> recordings(const Path& folder)
{
    auto names = Files::list(folder);
    if (!names)
        return {};
    struct Dated {
        Path path;
        QDateTime date;
    };
    std::vector<Dated> captures;
    for (const QString& name : *names) {
        const Path path = Paths::join(folder, name);
        if (!RecordingPackage::isCaptureFolder(path) || !Files::exists(CaptureMeta::path(path)))
            continue;
        QDateTime date;
        // A capture with neither date gets one in the far past, which puts it at the end of the
        // list.
        if (auto fromName = namedDate(name))
            date = *fromName;
        else if (auto created = Files::creationTime(path))
            date = Time::fromSeconds(*created);
        else
            date = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, Qt::UTC);
        captures.push_back({path, date});
    }
    // Captures with equal dates keep the order in which the folder listed them.
    std::stable_sort(captures.begin(), captures.end(), [](const Dated& a, const Dated& b) { return a.date > b.date; });
    QList<Path> out;
    out.reserve(static_cast<qsizetype>(captures.size()));
    for (auto& capture : captures)
        out << capture.path;
    return out;
}

std::optional<QDateTime> madeAt(const Path& capture)
{
    if (auto date = namedDate(Paths::lastComponent(capture)))
        return date;
    if (auto created = Files::creationTime(capture))
        return Time::fromSeconds(*created);
    return std::nullopt;
}

std::optional<double> metaStamp(const Path& capture) { return Files::modificationTime(CaptureMeta::path(capture)); }

void keepPrivate(const Path& folder)
{
    // Owner and mode are checked and changed through this one descriptor, so a rename in between
    // cannot redirect the change to another folder. O_NOFOLLOW makes the open fail when the last
    // path component is a link.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    // The mask clears the bits of group and others and keeps the owner's and the special ones:
    // 0755 becomes 0700, 02775 becomes 02700.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        (void)::fchmod(fd, st.st_mode & 07700);
    ::close(fd);
}

void makePrivate(const Path& library)
{
    keepPrivate(library);
    keepPrivate(Paths::join(library, QStringLiteral(".listeners")));
    for (const Path& capture : recordings(library)) {
        // Most are private already: only those that are not have their meta.json read.
        struct stat st {};
        if (::lstat(QFile::encodeName(capture).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_mode & 077) == 0)
            continue;
        const auto meta = Json::readObject(CaptureMeta::path(capture));
        // A capture of another kind, or one whose meta.json cannot be read, keeps its permissions.
        if (meta && Json::string(*meta, CaptureMeta::Key::kind) == u"dictation")
            keepPrivate(capture);
    }
}

} // namespace tolva::Library
