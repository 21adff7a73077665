// Another app's field, as its accessibility tree tells it: a rich editor's text holds a U+FFFC for each embedded
// child, a paragraph or a link, whose own text is written out in its place.
//
// Each part is one element, the first the field itself. Its first line says how it answers: "b" it is a block,
// "C" its length is not told, "T" its text is not given, "A" it has no text, "L" it tells a length of nought, "+"
// it has one child more than its text's U+FFFC, "-" one fewer. The rest is its text, with '*' for U+FFFC and a
// '|' for its caret. An element's children are the elements after it.
#include "FuzzInput.h"
#include "base/Text.h"
#include "linux/atspi/WrittenText.h"

#include <limits>
#include <vector>

using namespace tolva;
using atspi::TextAnswer;
using atspi::TextElements;

namespace {

struct Element {
    QByteArray how;
    QString text;
    std::optional<qint64> caret;
    int children = 0;
};

class FuzzTree final : public TextElements {
public:
    explicit FuzzTree(std::vector<Element> elements) : m_elements(std::move(elements)) {}

    Count count(const ElementRef& e) override
    {
        const Element& element = at(e);
        if (element.how.contains('C'))
            return {Answer::failed, 0};
        if (element.how.contains('A'))
            return {Answer::absent, 0};
        return {Answer::ok, element.how.contains('L') ? 0 : Text::codePointCount(element.text)};
    }
    FieldReading<QString> text(const ElementRef& e) override
    {
        const Element& element = at(e);
        if (element.how.contains('T'))
            return nothingToRead();
        return element.text;
    }
    std::optional<qint64> caret(const ElementRef& e) override { return at(e).caret; }
    std::vector<ElementRef> children(const ElementRef& e) override
    {
        const qsizetype first = index(e) + 1;
        std::vector<ElementRef> out;
        for (qsizetype k = first; k < first + at(e).children && k < static_cast<qsizetype>(m_elements.size()); ++k)
            out.push_back(ref(k));
        return out;
    }
    bool isBlock(const ElementRef& e) override { return at(e).how.contains('b'); }

    static ElementRef ref(qsizetype k) { return {QStringLiteral(":1.1"), QString::number(k)}; }

private:
    static qsizetype index(const ElementRef& e) { return e.path.toLongLong(); }
    const Element& at(const ElementRef& e) const { return m_elements[static_cast<size_t>(index(e))]; }

    std::vector<Element> m_elements;
};

std::vector<Element> elements(QByteArrayView input)
{
    std::vector<Element> out;
    for (const QByteArray& part : fuzz::parts(input, 12)) {
        Element element;
        const qsizetype end = part.indexOf('\n');
        element.how = end < 0 ? part : part.first(end);
        QString text = QString::fromUtf8(end < 0 ? QByteArray() : part.sliced(end + 1));
        if (const qsizetype bar = text.indexOf(u'|'); bar >= 0) {
            text.remove(bar, 1);
            element.caret = Text::utf16ToCodePoints(text, bar);
        }
        text.replace(u'*', QChar(QChar::ObjectReplacementCharacter));
        element.text = text;
        element.children = static_cast<int>(text.count(QChar(QChar::ObjectReplacementCharacter))) +
                           (element.how.contains('+') ? 1 : 0) - (element.how.contains('-') ? 1 : 0);
        out.push_back(std::move(element));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzTree tree(elements(fuzz::bytes(data, size)));
    const ElementRef field = FuzzTree::ref(0);

    QString whole;
    std::optional<qsizetype> caret;
    const TextAnswer answer = atspi::writtenOut(tree, field, std::numeric_limits<int>::max(), 0, whole, &caret);
    if (answer != TextAnswer::text)
        return 0;
    fuzz::check(!caret || (*caret >= 0 && *caret <= whole.size()), "the caret lies in the written-out text");

    // However short the limit, a text that comes back within it is the whole text, never one cut short.
    for (const qsizetype limit : {qsizetype(0), qsizetype(1), whole.size() - 1, whole.size(), whole.size() + 1}) {
        if (limit < 0)
            continue;
        QString out;
        std::optional<qsizetype> limitedCaret;
        const TextAnswer limited = atspi::writtenOut(tree, field, limit, 0, out, &limitedCaret);
        fuzz::check(limited == TextAnswer::text, "a shorter limit reads the same elements");
        if (out.size() <= limit)
            fuzz::check(out == whole && limitedCaret == caret, "a text within its limit is whole");
    }
    return 0;
}
