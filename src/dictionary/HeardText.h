#pragma once

#include <QString>

namespace tolva::HeardText {

/// The comparison key of a heard text: lower case, folded, punctuation and apostrophes gone, single spaces.
/// "Tol-va’s!" gives "tol vas".
[[nodiscard]] QString key(QStringView text);
/// The lower-case display form: pieces at white space, trimmed of everything but letters, digits and
/// apostrophes at their ends. "“Re-do,” Tolva’s." gives "re-do tolva’s".
[[nodiscard]] QString surface(QStringView text);
/// The letters and digits of `key(text)` with nothing between them: "Tol va" and "tolva" share theirs.
[[nodiscard]] QString letters(QStringView text);

} // namespace tolva::HeardText
