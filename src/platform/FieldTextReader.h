#pragma once

#include "platform/Accessibility.h"

#include <QString>

#include <tl/expected.hpp>

#include <optional>
#include <utility>

namespace tolva {

/// Something read from another app's field, or why there is none: "none" when the element has nothing of the kind
/// to give (it does not offer the reading, or answered without a value), else "err:" followed by the name of the
/// error the accessibility service answered with, a time-out included.
template <class T> using FieldReading = tl::expected<T, QString>;

/// The reason of a reading that found nothing of the kind.
[[nodiscard]] inline tl::unexpected<QString> nothingToRead() { return tl::unexpected<QString>(QStringLiteral("none")); }
/// The reason of a reading that the service answered with the error `name`.
[[nodiscard]] inline tl::unexpected<QString> readingFailed(const QString& name)
{
    return tl::unexpected<QString>(QStringLiteral("err:") + name);
}

/// The text of another app's field, in Tolva's units: UTF-16 code units, with every embedded child (the U+FFFC
/// that rich editors put where a paragraph or a link stands) replaced by that child's own text.
struct FieldText {
    enum class Kind {
        /// `text` holds the field's text.
        text,
        /// The element has no text to give.
        absent,
        /// It did not answer, or answered with an error.
        failed,
        /// Its text is longer than asked for; it was not fetched.
        tooLong,
    };
    Kind kind = Kind::failed;
    QString text;
    /// The caret in `text`, when the field shows one.
    std::optional<qsizetype> caret;
    /// Why there is no text, when `absent` or `failed`: as a `FieldReading` says it.
    QString why;
};

/// Reads the text of the field that has the focus. Every call is bounded by a time-out.
class FieldTextReader {
public:
    virtual ~FieldTextReader() = default;

    /// The element that holds the text of the focused element and how it was found: "self", or a label such as
    /// "editable-ancestor:" or "focused-child:" followed by the holder's role, or "none".
    [[nodiscard]] virtual std::pair<ElementRef, QString> textSource(const ElementRef& focused) = 0;
    /// The element's whole text and caret; `tooLong` without fetching anything when it is over `limit` units.
    [[nodiscard]] virtual FieldText read(const ElementRef& element, qsizetype limit) = 0;

    // A field too long to read whole is read by stretches. These count the field's characters as the system does
    // (code points), and a stretch holds one unit per character (one outside the basic plane comes as U+FFFD), so
    // that its offsets and lengths agree with the count; an embedded child stays the U+FFFC that stands for it.
    // A reader that cannot read by stretches answers "none".

    /// How many characters the element holds.
    [[nodiscard]] virtual FieldReading<qsizetype> characters(const ElementRef&) { return nothingToRead(); }
    /// The caret among them.
    [[nodiscard]] virtual FieldReading<qsizetype> caretCharacter(const ElementRef&) { return nothingToRead(); }
    /// How many characters the selection holds, 0 when nothing is selected.
    [[nodiscard]] virtual std::optional<qsizetype> selectedCharacters(const ElementRef&) { return std::nullopt; }
    /// The `length` characters from `start`.
    [[nodiscard]] virtual FieldReading<QString> stretch(const ElementRef&, qsizetype /*start*/, qsizetype /*length*/)
    {
        return nothingToRead();
    }
};

} // namespace tolva
