/*
 * Works on UTF-16 text in the units people and other interfaces count in. ICU's break iterators
 * find graphemes and words, its case functions convert, and plain walks over surrogate pairs
 * count, check and repair code points. Offsets are UTF-16 units unless a function's name says code
 * points. Each ICU failure is absorbed here: the caller gets a plainer answer, such as the text
 * unchanged or split by code unit, and no error.
 */
#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace tolva::Text {
namespace {

const UChar* icu(QStringView text) { return reinterpret_cast<const UChar*>(text.utf16()); }

// ICU takes 32-bit lengths. A plain cast could turn a huge size negative, and ICU reads -1 as a
// request to search for a terminating zero, which a view need not have; the cap leaves the excess
// unprocessed instead.
int32_t icuLength(QStringView text) { return static_cast<int32_t>(std::min<qsizetype>(text.size(), INT32_MAX)); }

struct BreakCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakCloser>;

// The iterator refers to the characters of `text` without copying them, so they must outlive it.
// U_FAILURE lets ICU's warnings pass; a real error gives null, which each caller tests.
BreakIterator openBreaks(UBreakIteratorType type, QStringView text, const char* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    BreakIterator it(ubrk_open(type, locale, icu(text), icuLength(text), &status));
    if (U_FAILURE(status))
        return nullptr;
    return it;
}

// Guesses that the result is as long as the input and converts again when ICU asks for more room.
// Uppercasing "straße" has 6 units of room, overflows and reports 7 for "STRASSE"; the second call
// then fits.
template <class Convert> QString convertCase(QStringView text, Convert convert)
{
    if (text.isEmpty())
        return {};
    QString out(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = convert(reinterpret_cast<UChar*>(out.data()), icuLength(out), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU functions do nothing when handed a status that already holds an error, so the second
        // call needs a fresh one.
        status = U_ZERO_ERROR;
        out.resize(needed);
        needed = convert(reinterpret_cast<UChar*>(out.data()), icuLength(out), &status);
    }
    if (U_FAILURE(status))
        return text.toString();
    // The result may also be shorter than the buffer; this cuts off the uninitialised tail.
    out.resize(needed);
    return out;
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    auto it = openBreaks(UBRK_CHARACTER, text, "");
    if (!it)
        return text.size();
    qsizetype count = 0;
    // Each boundary after the start closes one cluster. For "e", a combining acute and "x", the
    // boundaries are 2 and 3, so the count is 2.
    for (int32_t pos = ubrk_next(it.get()); pos != UBRK_DONE; pos = ubrk_next(it.get()))
        ++count;
    return count;
}

QStringList graphemes(QStringView text)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    auto it = openBreaks(UBRK_CHARACTER, text, "");
    // One entry per UTF-16 unit, which agrees with the number graphemeCount() falls back to.
    if (!it) {
        for (QChar c : text)
            out << QString(c);
        return out;
    }
    int32_t start = ubrk_first(it.get());
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get()))
        out << text.mid(start, end - start).toString();
    return out;
}

QString foldCase(QStringView text)
{
    return convertCase(text, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
        return u_strFoldCase(dest, capacity, icu(text), icuLength(text), U_FOLD_CASE_DEFAULT, status);
    });
}

QString lowercased(QStringView text, const char* locale)
{
    return convertCase(text, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
        return u_strToLower(dest, capacity, icu(text), icuLength(text), locale, status);
    });
}

QString uppercased(QStringView text, const char* locale)
{
    return convertCase(text, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
        return u_strToUpper(dest, capacity, icu(text), icuLength(text), locale, status);
    });
}

std::vector<WordSpan> words(QStringView text, const char* locale)
{
    std::vector<WordSpan> out;
    if (text.isEmpty())
        return out;
    auto it = openBreaks(UBRK_WORD, text, locale);
    if (!it)
        return out;
    int32_t start = ubrk_first(it.get());
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get())) {
        // The status describes the segment that ends at the current boundary, so it is read after
        // ubrk_next(). "Hi 42" has segments 0-2, 2-3 and 3-5; the space is dropped, leaving {0, 2}
        // and {3, 2}.
        const int32_t status = ubrk_getRuleStatus(it.get());
        // Letters, numbers, kana and ideographs are words; spaces, punctuation and symbols are not.
        if (status >= UBRK_WORD_NUMBER && status < UBRK_WORD_IDEO_LIMIT)
            out.push_back({start, end - start});
    }
    return out;
}

// True when each surrogate belongs to a lead and trail pair; empty text passes.
bool isWellFormed(QStringView text)
{
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (U16_IS_LEAD(s[i])) {
            if (i + 1 >= text.size() || !U16_IS_TRAIL(s[i + 1]))
                return false;
            ++i;
        } else if (U16_IS_TRAIL(s[i])) {
            return false;
        }
    }
    return true;
}

QString wellFormed(QStringView text)
{
    QString out = text.toString();
    char16_t* s = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (U16_IS_LEAD(s[i]) && i + 1 < out.size() && U16_IS_TRAIL(s[i + 1]))
            ++i;
        else if (U16_IS_SURROGATE(s[i]))
            s[i] = 0xFFFD;
    }
    return out;
}

qsizetype codePointCount(QStringView text) { return utf16ToCodePoints(text, text.size()); }

// Never stops inside a pair. In "a😀b", 2 code points end at offset 3. A negative count gives 0,
// one too large gives the text's length.
qsizetype codePointsToUtf16(QStringView text, qsizetype codePoints)
{
    const char16_t* s = text.utf16();
    qsizetype i = 0;
    for (qsizetype n = 0; n < codePoints && i < text.size(); ++n) {
        if (U16_IS_LEAD(s[i]) && i + 1 < text.size() && U16_IS_TRAIL(s[i + 1]))
            i += 2;
        else
            i += 1;
    }
    return i;
}

qsizetype utf16ToCodePoints(QStringView text, qsizetype utf16)
{
    const char16_t* s = text.utf16();
    const qsizetype limit = std::clamp<qsizetype>(utf16, 0, text.size());
    qsizetype n = 0;
    // `limit` decides only whether another code point starts before it, so an offset inside a pair
    // counts the whole pair: in "a😀b", offset 2 gives 2, as offset 3 does.
    for (qsizetype i = 0; i < limit; ++n) {
        if (U16_IS_LEAD(s[i]) && i + 1 < text.size() && U16_IS_TRAIL(s[i + 1]))
            i += 2;
        else
            i += 1;
    }
    return n;
}

QString oneUnitPerCodePoint(QStringView text)
{
    QString units;
    units.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        units += c > 0xFFFF ? QChar(QChar::ReplacementCharacter) : QChar(static_cast<char16_t>(c));
    return units;
}

} // namespace tolva::Text
