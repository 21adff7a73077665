#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tolva::Files {

/// Files we read are small records; anything larger than this is refused rather than read whole.
inline constexpr qint64 defaultReadLimit = 64 * 1024 * 1024;

[[nodiscard]] Result<QByteArray> read(const Path& path, qint64 limit = defaultReadLimit);

/// Writes `bytes` beside `path` and renames it over `path`, so that a reader sees the old file or the new one,
/// never a part. The data reach the disk before the rename.
[[nodiscard]] Status writeAtomically(const Path& path, QByteArrayView bytes, int mode = 0644);

/// Appends `bytes` to `path`, creating the file when it is missing.
[[nodiscard]] Status append(const Path& path, QByteArrayView bytes);

/// Creates `path` and its missing parents.
[[nodiscard]] Status makeFolder(const Path& path, int mode = 0755);

[[nodiscard]] bool exists(const Path& path);
[[nodiscard]] bool isFolder(const Path& path);
[[nodiscard]] bool isFile(const Path& path);
[[nodiscard]] std::optional<qint64> size(const Path& path);

/// The names in `folder`, hidden ones included, in the order the file system gives them.
[[nodiscard]] Result<QStringList> list(const Path& folder);

enum class Replace { no, yes };
/// Renames `from` to `to`; with Replace::no an existing `to` makes it fail with EEXIST.
[[nodiscard]] Status move(const Path& from, const Path& to, Replace replace);

[[nodiscard]] Status remove(const Path& path);
/// Removes a folder and everything in it.
[[nodiscard]] Status removeTree(const Path& path);

/// The modification time of `path` in seconds since 1970, to the nanosecond.
[[nodiscard]] std::optional<double> modificationTime(const Path& path);
/// The creation (birth) time where the file system records one, else the status change time.
[[nodiscard]] std::optional<double> creationTime(const Path& path);

/// The file `name` inside a capture folder, or nothing when the name would lead outside it.
/// Other programs write into the library, so names read from its files are not trusted.
[[nodiscard]] std::optional<Path> fileInside(const Path& folder, QStringView name);

/// Creates a fresh folder of mode 0700 in the temporary folder, named `prefix` followed by a random suffix.
[[nodiscard]] Result<Path> makePrivateTempFolder(const QString& prefix);

} // namespace tolva::Files
