#pragma once

#include <QString>

#include <optional>

namespace tolva::LanguageGuess {

/// The language of a text when the detector is at least 90 % sure of it: a code such as "en" or "de", with the
/// Norwegian forms all given as "nb". Nothing for texts too short or too mixed to judge.
[[nodiscard]] std::optional<QString> confident(const QString& text);

} // namespace tolva::LanguageGuess
