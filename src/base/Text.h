#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tolva::Text {

/// A "character" is a grapheme cluster: what a person sees as one letter, emoji or accented sign.
[[nodiscard]] qsizetype graphemeCount(QStringView text);
[[nodiscard]] QStringList graphemes(QStringView text);

/// Case folding for comparisons that ignore case, the same in every locale.
[[nodiscard]] QString foldCase(QStringView text);
/// Lower and upper case by Unicode's rules; `locale` ("en", "tr") matters only for a few letters.
[[nodiscard]] QString lowercased(QStringView text, const char* locale = "");
[[nodiscard]] QString uppercased(QStringView text, const char* locale = "");

/// A word found in a text, as UTF-16 offsets into it.
struct WordSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const WordSpan&, const WordSpan&) = default;
};
/// The words of `text` by Unicode's word boundaries: runs of letters, digits and the marks inside them
/// ("don't", "3.5"); punctuation, spaces and emoji are not words.
[[nodiscard]] std::vector<WordSpan> words(QStringView text, const char* locale = "");

/// Whether `text` holds lone surrogates or other code units that are not Unicode text.
[[nodiscard]] bool isWellFormed(QStringView text);
/// `text` with every lone surrogate replaced by U+FFFD.
[[nodiscard]] QString wellFormed(QStringView text);

/// The number of Unicode code points in `text`: the unit that accessibility interfaces count in.
[[nodiscard]] qsizetype codePointCount(QStringView text);
/// Converts between UTF-16 offsets (ours) and code-point offsets, clamped to the text.
[[nodiscard]] qsizetype codePointsToUtf16(QStringView text, qsizetype codePoints);
[[nodiscard]] qsizetype utf16ToCodePoints(QStringView text, qsizetype utf16);
/// `text` with one UTF-16 unit per code point, so that its offsets are code-point offsets: a code point outside
/// the basic plane becomes U+FFFD, as accessibility interfaces give a stretch of text.
[[nodiscard]] QString oneUnitPerCodePoint(QStringView text);

} // namespace tolva::Text
