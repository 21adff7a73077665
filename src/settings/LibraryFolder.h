#pragma once

#include <QString>

#include <optional>

namespace tolva::Library {

/// The library's place relative to the home folder.
inline constexpr const char* defaultFolder = "Documents/Tolva";

/// The stored path when it is present and not empty, with a leading "~" read as `home`; else, and for a relative
/// path, `home` with "Documents/Tolva" appended.
[[nodiscard]] QString defaultPath(const std::optional<QString>& stored, const QString& home);
/// `defaultPath` with the user's home folder.
[[nodiscard]] QString path(const std::optional<QString>& stored);

} // namespace tolva::Library
