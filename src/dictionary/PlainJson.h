#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonObject>

namespace tolva::PlainJson {

/// `object` pretty-printed with sorted keys and "/" left unescaped: the form of the dictionary files and of the
/// clean-up records, which people read.
[[nodiscard]] Result<QByteArray> encode(const QJsonObject& object);
/// Encodes `object` as above and writes it atomically to `path`.
[[nodiscard]] Status write(const Path& path, const QJsonObject& object);

} // namespace tolva::PlainJson
