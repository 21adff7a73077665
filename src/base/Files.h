#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tolva::Files {

/// Files we read are small records; anything larger than this is refused rather than read whole.
inline constexpr qint64 defaultReadLimit = 64 * 1024 * 1024;
/// The bounds of the records that other programs may write too, by kind: a huge one costs ten times its size
/// once parsed, so it is refused rather than read.
inline constexpr qint64 smallRecordLimit = 1024 * 1024;
inline constexpr qint64 largeRecordLimit = 16 * 1024 * 1024;
inline constexpr qint64 dictionaryLimit = 8 * 1024 * 1024;

/// The bound for a file by its name: the small records of a capture (meta.json, delivered.json, shape.json,
/// claim.json), its large ones (transcript.json, session.json, ink.json), the dictionary files, else the default.
[[nodiscard]] qint64 limitFor(const Path& path);

/// Reads a whole regular file of at most `limit` bytes (by default the bound its name gives). Links are followed;
/// a folder, FIFO, socket or device is refused without ever blocking on it.
[[nodiscard]] Result<QByteArray> read(const Path& path, qint64 limit);
[[nodiscard]] Result<QByteArray> read(const Path& path);

/// Sound and video are read a part at a time, never whole; a file beyond this bound is still refused.
inline constexpr qint64 mediaLimit = qint64(16) * 1024 * 1024 * 1024;

/// Opens a regular file of at most `limit` bytes for reading under the same rules as `read`, and gives its
/// descriptor, blocking and close-on-exec, for the caller to read and close.
[[nodiscard]] Result<int> openForReading(const Path& path, qint64 limit);

/// What Tolva writes is the person's alone: files are created 0600 and folders 0700 unless asked otherwise.
/// Existing files and folders keep the mode they have.
inline constexpr int privateFile = 0600;
inline constexpr int privateFolder = 0700;

/// Writes `bytes` beside `path` and renames it over `path`, so that a reader sees the old file or the new one,
/// never a part. The data reach the disk before the rename. A link at `path` is replaced, never followed.
[[nodiscard]] Result<void> writeAtomically(const Path& path, QByteArrayView bytes, int mode = privateFile);

/// Replaces the content of `path` where it is, creating it when missing. A link or anything but a regular file
/// there is refused, so a name planted in a shared folder never leads the write elsewhere.
[[nodiscard]] Result<void> writeInPlace(const Path& path, QByteArrayView bytes, int mode = privateFile);

/// Appends `bytes` to the regular file `path`, creating it when it is missing.
[[nodiscard]] Result<void> append(const Path& path, QByteArrayView bytes, int mode = privateFile);

/// Creates `path` and its missing parents.
[[nodiscard]] Result<void> makeFolder(const Path& path, int mode = privateFolder);

/// Creates `path` as `makeFolder` does, for a folder that other programs write beside: one already there must be
/// a folder of this user's itself, never a link to one, so that nothing written into it is led elsewhere.
[[nodiscard]] Result<void> makeOwnFolder(const Path& path, int mode = privateFolder);

/// Whether `path` is a folder of this user's itself, not a link to one.
[[nodiscard]] bool isOwnFolder(const Path& path);

[[nodiscard]] bool exists(const Path& path);
[[nodiscard]] bool isFolder(const Path& path);
[[nodiscard]] bool isFile(const Path& path);
[[nodiscard]] std::optional<qint64> size(const Path& path);

/// The names in `folder`, hidden ones included, in the order the file system gives them.
[[nodiscard]] Result<QStringList> list(const Path& folder);

enum class Replace { no, yes };
/// Renames `from` to `to`; with Replace::no an existing `to` makes it fail with EEXIST.
[[nodiscard]] Result<void> move(const Path& from, const Path& to, Replace replace);

[[nodiscard]] Result<void> remove(const Path& path);
/// Removes a folder and everything in it. Links inside are removed, never followed; a link given as `path`
/// is removed itself. A missing `path` counts as removed.
[[nodiscard]] Result<void> removeTree(const Path& path);

/// The modification time of `path` in seconds since 1970, to the nanosecond.
[[nodiscard]] std::optional<double> modificationTime(const Path& path);
/// The creation (birth) time where the file system records one, else the status change time.
[[nodiscard]] std::optional<double> creationTime(const Path& path);

/// The file `name` inside a capture folder, or nothing when the name would lead outside it: through "..", a
/// link to a file elsewhere, or a folder on the way that is a link.
/// Other programs write into the library, so names read from its files are not trusted.
[[nodiscard]] std::optional<Path> fileInside(const Path& folder, QStringView name);

/// Creates a fresh folder of mode 0700 in the temporary folder, named `prefix` followed by a random suffix.
[[nodiscard]] Result<Path> makePrivateTempFolder(const QString& prefix);

} // namespace tolva::Files
