#pragma once

#include <QString>

namespace tolva {

/// `word` as one word for a POSIX shell: unchanged when it holds only characters no shell treats specially,
/// else in single quotes, each inner single quote written as '\''.
[[nodiscard]] QString shellQuoted(const QString& word);

} // namespace tolva
