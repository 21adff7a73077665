#pragma once

#include "platform/Accessibility.h"
#include "platform/FieldTextReader.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolva::atspi {

/// What writing out an element's text asks of the element and of the children embedded in it. The accessibility
/// bus answers from the app that shows them; each question may go unanswered.
class TextElements {
public:
    virtual ~TextElements() = default;

    enum class Answer { ok, absent, failed };
    struct Count {
        Answer answer = Answer::failed;
        qint64 characters = 0;
        /// Why there is no count, as a `FieldReading` says it.
        QString why;
    };
    /// How many characters (code points) the element's own text holds; `absent` when it has no text.
    [[nodiscard]] virtual Count count(const ElementRef& element) = 0;
    /// The element's own text, with U+FFFC where each embedded child stands.
    [[nodiscard]] virtual FieldReading<QString> text(const ElementRef& element) = 0;
    /// The caret among its characters.
    [[nodiscard]] virtual std::optional<qint64> caret(const ElementRef& element) = 0;
    [[nodiscard]] virtual std::vector<ElementRef> children(const ElementRef& element) = 0;
    /// Whether the element is laid out as a block of its own, on lines apart from its neighbours.
    [[nodiscard]] virtual bool isBlock(const ElementRef& element) = 0;
};

/// How deep children embedded in children are written out; deeper ones stay U+FFFC.
inline constexpr int maxEmbeddedDepth = 4;

enum class TextAnswer { text, absent, failed };

/// The element's text with each embedded child written out, into `out`, or whether there is none; `why`, when
/// asked for, then says why as a `FieldReading` does. A text over `limit` UTF-16 units is cut short soon after the
/// limit. `caret`, when asked for, comes back in units of `out`. A `depth` of `maxEmbeddedDepth` writes out no
/// child.
[[nodiscard]] TextAnswer writtenOut(TextElements& elements, const ElementRef& element, qsizetype limit, int depth,
                                    QString& out, std::optional<qsizetype>* caret, QString* why = nullptr);

} // namespace tolva::atspi
