#pragma once

#include "insertion/FieldTarget.h"
#include "learning/Correction.h"

#include <QString>

#include <optional>

namespace tolva {

class Desktop;
class Accessibility;
class FieldTextReader;

/// The diagnostic line written 0.5 s and 3 s after a paste: what the focused field shows. Only lengths, roles,
/// labels and comparison outcomes are written, never the field's text.
namespace Readback {

/// The longest field text that is searched for the delivered text.
inline constexpr qsizetype searchLimit = 2'000'000;

/// White space runs as one blank, none at the ends, invisible characters gone, curly quotes and primes straight.
[[nodiscard]] QString loose(QStringView text);
/// "exact", "loose" or "no": whether `text` holds the delivered text.
[[nodiscard]] QString found(QStringView delivered, QStringView text);
/// The same for `text` ending with the delivered text.
[[nodiscard]] QString ends(QStringView text, QStringView delivered);
/// The stretch before the caret that could hold the delivered text; nothing without a caret past the start.
[[nodiscard]] std::optional<Correction::Span> window(std::optional<qsizetype> caret, qsizetype delivered);

struct Services {
    Desktop* desktop = nullptr;
    Accessibility* accessibility = nullptr;
    FieldTextReader* reader = nullptr;
};
/// The line's body for the field that the paste went to.
[[nodiscard]] QString body(const Services& services, const FieldTarget& field, const QString& delivered, int marks);

} // namespace Readback
} // namespace tolva
