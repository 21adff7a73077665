#include "linux/atspi/WrittenText.h"

#include "base/Text.h"

namespace tolva::atspi {
namespace {

constexpr char16_t embeddedObject = 0xFFFC;

} // namespace

TextAnswer writtenOut(TextElements& elements, const ElementRef& element, qsizetype limit, int depth, QString& out,
                      std::optional<qsizetype>* caret, QString* why)
{
    const auto because = [&](TextAnswer answer, const QString& reason) {
        if (why)
            *why = reason;
        return answer;
    };
    const TextElements::Count count = elements.count(element);
    if (count.answer == TextElements::Answer::failed)
        return because(TextAnswer::failed, count.why);
    if (count.answer == TextElements::Answer::absent)
        return because(TextAnswer::absent, count.why);
    // Every code point is one or two units, so a count over the limit is too long however it is written.
    if (count.characters > limit) {
        out.resize(limit + 1);
        return TextAnswer::text;
    }
    const FieldReading<QString> got = elements.text(element);
    if (!got)
        return because(TextAnswer::failed, got.error());
    const QString& raw = *got;

    std::optional<qsizetype> rawCaret;
    if (caret) {
        const auto offset = elements.caret(element);
        if (offset && *offset >= 0)
            rawCaret = Text::codePointsToUtf16(raw, *offset);
    }
    std::vector<ElementRef> children;
    if (raw.contains(QChar(embeddedObject)) && depth < maxEmbeddedDepth)
        children = elements.children(element);
    size_t child = 0;
    // A rich editor holds each paragraph as a child with no line break of its own; the field shows each block on
    // a line of its own, so the written-out text puts one line feed between a block and its neighbours.
    bool afterBlock = false;
    const auto newLine = [&] {
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\n';
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const bool embedded = raw[i] == QChar(embeddedObject) && child < children.size();
        const bool block = embedded && elements.isBlock(children[child]);
        if (block || (afterBlock && raw[i] != u'\n'))
            newLine();
        afterBlock = block;
        if (rawCaret && *rawCaret == i)
            *caret = out.size();
        if (!embedded) {
            out += raw[i];
        } else {
            QString inner;
            const TextAnswer answer =
                writtenOut(elements, children[child++], limit - out.size(), depth + 1, inner, nullptr, why);
            if (answer == TextAnswer::failed)
                return answer;
            out += inner;
        }
        if (out.size() > limit)
            return TextAnswer::text;
    }
    if (rawCaret && *rawCaret >= raw.size())
        *caret = out.size();
    return TextAnswer::text;
}

} // namespace tolva::atspi
