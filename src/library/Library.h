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

} // namespace tolva::Library
