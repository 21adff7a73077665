#pragma once

#include "base/Paths.h"
#include "settings/LibraryFolder.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace tolva::Library {

/// The captures in `folder`, newest first: entries with the package extension that hold a meta.json.
/// A folder that cannot be listed has none.
[[nodiscard]] QList<Path> recordings(const Path& folder);
/// The date in the capture's name, else its folder's creation date, else nothing.
[[nodiscard]] std::optional<QDateTime> madeAt(const Path& capture);
/// The modification time of the capture's meta.json in seconds since 1970, to the nanosecond.
[[nodiscard]] std::optional<double> metaStamp(const Path& capture);

/// The date a capture's name stands for (cached per name): either dated form, or the first 17 characters of a
/// numbered name ("2025-03-07_091502-2.tolva").
[[nodiscard]] std::optional<QDateTime> namedDate(const QString& name);

/// Takes the access of others away from a folder that is the person's own, without following a link; one of
/// another owner, a link or no folder at all is left as it is.
void keepPrivate(const Path& folder);
/// What Tolva made before it kept its folders private: the library, its listener folder and each capture it
/// recorded there (a dictation's) are made the person's alone.
void makePrivate(const Path& library);

} // namespace tolva::Library
