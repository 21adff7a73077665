#pragma once

#include "base/Paths.h"

#include <QDateTime>

#include <optional>

namespace tolva::RecordingPackage {

/// Every capture is a folder named after the moment it was made, with this extension.
inline constexpr const char* ext = "tolva";

/// Whether the path's extension is exactly "tolva" (case matters); the folder need not exist.
[[nodiscard]] bool hasExtension(const Path& path);
/// Whether `path` is a capture folder Tolva may read and write: the extension, and a folder of this user's itself.
/// Other programs write into the library, and a link there would lead every record written into it elsewhere.
[[nodiscard]] bool isCaptureFolder(const Path& path);
/// "2025-03-07_091502.tolva": local wall-clock time, digits whatever the locale.
[[nodiscard]] QString folderName(const QDateTime& time);
/// The date in a folder's name: the older "yyyy-MM-dd HH.mm.ss" or the current form, with or without the
/// extension. Numbered names ("…-1.tolva") give none.
[[nodiscard]] std::optional<QDateTime> date(QStringView folderName);

} // namespace tolva::RecordingPackage
