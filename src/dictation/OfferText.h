#pragma once

#include "base/Paths.h"
#include "dictation/FieldReader.h"

#include <optional>

/// The words of the offers made for a take: on the chooser's buttons, in its notices and on the clipboard.
namespace tolva::OfferText {

/// An app name or agent label shown whole under 25 characters, else its first 12, "…" and its last 11.
[[nodiscard]] QString shortened(const QString& name);
/// The label of a paste offer for the field a take would go to.
[[nodiscard]] QString pasteHint(const PasteField& field);
/// The text a copy puts on the clipboard: the words, and where the marks drawn with them are kept.
[[nodiscard]] QString copyText(const QString& text, const std::optional<Path>& dir, bool hasInk);

} // namespace tolva::OfferText
