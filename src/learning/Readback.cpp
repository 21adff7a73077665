/*
 * Reports, as one line of labelled parts, how a paste looks in the field that has the focus.
 * `body()` goes from the front window to the focused element to the element its text is read from,
 * and stops at the first step that gives nothing or must not be read. The readings then go through
 * `found()` and `ends()`, which share `compared()`: the texts as they are first, then both in the
 * `loose()` form. `window()` picks the stretch before the caret, which is looked at twice: cut
 * from the whole value and read on its own.
 */
#include "learning/Readback.h"

#include "base/Text.h"
#include "platform/Desktop.h"
#include "platform/FieldTextReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tolva::Readback {
namespace {

// These are removed before blanks are looked at and leave no gap: "a", U+200B, "b" becomes "ab".
bool isDropped(char32_t c)
{
    return c == 0xFFFC || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// Nothing means that the character stays as it is. Each mark maps to exactly one other, so the
// loose text never grows here.
std::optional<char32_t> straight(char32_t c)
{
    switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032: return U'\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033: return U'"';
    default: return std::nullopt;
    }
}

// `test` gets the field's text first and the delivered text second. The loose form is only built
// when the exact test fails.
QString compared(QStringView delivered, QStringView text, bool (*test)(QStringView, QStringView))
{
    if (test(text, delivered))
        return u"exact"_s;
    // Every text contains and ends with an empty one, so a delivered text with nothing left, such
    // as one of invisible characters only, would otherwise count as a loose match in any field.
    const QString looseDelivered = loose(delivered);
    if (looseDelivered.isEmpty())
        return u"no"_s;
    return test(loose(text), looseDelivered) ? u"loose"_s : u"no"_s;
}

} // namespace

QString loose(QStringView text)
{
    // Composed first, so that "e" with a combining accent equals the single accented letter. The
    // loop then goes by code point, which keeps surrogate pairs whole.
    const QString composed = text.toString().normalized(QString::NormalizationForm_C);
    QString out;
    bool pending = false;
    for (const char32_t c : composed.toUcs4()) {
        if (isDropped(c))
            continue;
        // A blank is only remembered here and written once another character follows. That drops
        // blanks at both ends and joins runs: " a \n b " becomes "a b".
        if (QChar::isSpace(c)) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending) {
            out += u' ';
            pending = false;
        }
        const char32_t written = straight(c).value_or(c);
        out += QString::fromUcs4(&written, 1);
    }
    return out;
}

QString found(QStringView delivered, QStringView text)
{
    return compared(delivered, text, [](QStringView t, QStringView d) { return t.contains(d); });
}

// The parameters are the other way round than in `found()`. Both are string views, so the compiler
// does not notice a swap.
QString ends(QStringView text, QStringView delivered)
{
    return compared(delivered, text, [](QStringView t, QStringView d) { return t.endsWith(d); });
}

// The span ends at the caret and is counted in the caret's own unit. With 10 delivered, a caret at
// 100 gives 84 units from 16 on, and a caret at 50 gives the 50 units from the start.
std::optional<Correction::Span> window(std::optional<qsizetype> caret, qsizetype delivered)
{
    if (!caret || *caret < 1)
        return std::nullopt;
    const qsizetype w = std::min(2 * delivered + 64, *caret);
    return Correction::Span{*caret - w, w};
}

// All three service pointers must be set. The parts are gathered in a lambda called on the spot,
// so that an early return still reaches the last statement and yields a line with the parts so
// far.
QString body(const Services& services, const FieldTarget& field, const QString& delivered, int marks)
{
    QElapsedTimer timer;
    timer.start();
    QStringList parts;
    [&] {
        const auto front = services.desktop->frontWindow();
        if (!front) {
            parts.append(u"bundle=none"_s);
            return;
        }
        parts.append(u"bundle="_s + (front->wmClass.isEmpty() ? u"?"_s : front->wmClass));
        // When the application's own window is in front, its elements are not queried at all.
        if (front->pid == static_cast<int32_t>(QCoreApplication::applicationPid())) {
            parts.append(u"skipped=self"_s);
            return;
        }
        const auto element = services.accessibility->focusedElement(front->pid);
        if (!element) {
            parts.append(u"role=none"_s);
            parts.append(u"same=unknown"_s);
            return;
        }
        parts.append(u"role="_s + (element->role.isEmpty() ? u"missing"_s : element->role));
        // Compares the element focused now with the one recorded for the paste; "unknown" means
        // that none was recorded.
        parts.append(u"same="_s + (!field.element                       ? u"unknown"_s
                                   : field.element->ref == element->ref ? u"yes"_s
                                                                        : u"no"_s));
        // This has to stay ahead of every text reading below: a password field gives its role and
        // nothing about its content.
        if (element->role == u"password text") {
            parts.append(u"skipped=secure"_s);
            return;
        }
        // From here on `source` is what is read, not the focused element itself. Length and caret
        // are also asked for separately, so they can still be reported when the value is too long
        // or cannot be read.
        const auto [source, via] = services.reader->textSource(element->ref);
        const FieldText value = services.reader->read(source, searchLimit);
        const FieldReading<qsizetype> characters = services.reader->characters(source);
        const FieldReading<qsizetype> caretCharacter = services.reader->caretCharacter(source);
        const bool isText = value.kind == FieldText::Kind::text;
        // The caret in the value's UTF-16 units when the value was read, else in characters.
        const std::optional<qsizetype> caret = isText           ? value.caret
                                               : caretCharacter ? std::optional(*caretCharacter)
                                                                : std::nullopt;
        // The window before the caret, in the caret's units, and the same window in characters, the unit a
        // stretch is read in.
        const std::optional<Correction::Span> before = window(caret, delivered.size());
        std::optional<Correction::Span> inCharacters = isText ? std::nullopt : before;
        // Units become code points by counting those before the window and those inside it. With
        // one emoji and "ab" before a caret at 4, the window of 4 units is 3 characters long. If
        // the value ends before the caret, there is nothing to count and no stretch is read.
        if (isText && before && value.text.size() >= before->location + before->length) {
            const auto codePoints = [&](qsizetype from, qsizetype length) {
                return Text::codePointCount(QStringView(value.text).sliced(from, length));
            };
            inCharacters =
                Correction::Span{codePoints(0, before->location), codePoints(before->location, before->length)};
        }
        // Two levels of "nothing": the outer optional is empty when no stretch was asked for, the
        // inner reading holds an error when it was asked for and failed.
        const std::optional<FieldReading<QString>> stretch =
            inCharacters ? std::optional(services.reader->stretch(source, inCharacters->location, inCharacters->length))
                         : std::nullopt;
        const bool stretchRead = stretch && stretch->has_value();

        parts.append(u"via="_s + via);
        switch (value.kind) {
        case FieldText::Kind::text:
            parts.append(u"value="_s + QString::number(value.text.size()));
            parts.append(u"found="_s + found(delivered, value.text));
            break;
        case FieldText::Kind::tooLong:
            // The text itself was not taken in, so its length comes from the separate character
            // count, if there is one.
            parts.append(u"value="_s + (characters ? QString::number(*characters) : u"too-long"_s));
            parts.append(u"found=skipped"_s);
            break;
        case FieldText::Kind::absent:
        case FieldText::Kind::failed:
            parts.append(u"value="_s + (!value.why.isEmpty()                    ? value.why
                                        : value.kind == FieldText::Kind::absent ? u"none"_s
                                                                                : u"err:failed"_s));
            parts.append(u"found=n/a"_s);
            break;
        }
        // Why there is no caret is told by reading it on its own: reading the text tells only that there was none.
        const QString none = nothingToRead().value();
        // A value that was read without a caret says `none` even if the separate reading found
        // one. The error text appears only when that reading failed too.
        QString caretPart = caret ? QString::number(*caret) : caretCharacter ? none : caretCharacter.error();
        // A selection is added to the caret, as in "12+3"; an empty one is left out. The number
        // after the plus counts characters, while the caret may be in UTF-16 units.
        if (const auto selected = caret ? services.reader->selectedCharacters(source) : std::nullopt;
            selected && *selected >= 1)
            caretPart += u'+' + QString::number(*selected);
        parts.append(u"caret="_s + caretPart);
        std::optional<QString> valueStretch;
        // `before` exists only with a caret, and for a read value that caret is `value.caret`, so
        // it can be dereferenced here. As the window ends at the caret, a value that reaches the
        // caret covers the whole slice.
        if (isText && before && value.text.size() >= *value.caret)
            valueStretch = value.text.sliced(before->location, before->length);
        parts.append(u"before-caret="_s + (valueStretch ? ends(*valueStretch, delivered) : u"n/a"_s));
        // The stretch read answers "no" where the element cannot be read by stretches, as for any other reading
        // that finds nothing.
        parts.append(u"range-string="_s + (!before                                ? u"n/a"_s
                                           : stretchRead                          ? u"yes"_s
                                           : !stretch || stretch->error() == none ? u"no"_s
                                                                                  : stretch->error()));
        // A stretch holds one unit per character: compared with the value's own stretch, a character outside the
        // basic plane comes as U+FFFD there.
        parts.append(u"range-same="_s + (!stretchRead || !valueStretch                           ? u"n/a"_s
                                         : **stretch == Text::oneUnitPerCodePoint(*valueStretch) ? u"yes"_s
                                                                                                 : u"no"_s));
        parts.append(u"range-before-caret="_s + (stretchRead ? ends(**stretch, delivered) : u"n/a"_s));
        parts.append(u"chars="_s + (characters ? QString::number(*characters) : characters.error()));
    }();
    // The time is taken after the lambda has run, so it covers all the readings, in whole
    // milliseconds.
    return u"delivered="_s + QString::number(delivered.size()) + u" marks="_s + QString::number(marks) + u" ms="_s +
           QString::number(static_cast<double>(timer.nsecsElapsed()) / 1e6, 'f', 0) + u' ' + parts.join(u' ');
}

} // namespace tolva::Readback
