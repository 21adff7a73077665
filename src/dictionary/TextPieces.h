#pragma once

#include "base/Paths.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

/// Small text helpers that the dictionary and the clean-up share.
namespace tolva::TextPieces {

/// The pieces of `text` between runs of white space (any Unicode white space, line ends included).
[[nodiscard]] QStringList splitAtWhitespace(QStringView text);
/// The pieces of `text` between any of `separators`, empty pieces dropped.
[[nodiscard]] QStringList splitAtAny(QStringView text, QStringView separators);
/// `text` without spaces and tabs at its ends; line ends stay.
[[nodiscard]] QStringView trimSpacesAndTabs(QStringView text);
[[nodiscard]] bool isAscii(QStringView text);

/// The first character (grapheme cluster), or nothing for an empty text.
[[nodiscard]] QString firstCharacter(QStringView text);
/// Whether the first character is an upper-case one: upper-casing leaves it and lower-casing changes it.
[[nodiscard]] bool startsUpper(QStringView text);
/// Whether the first character is a lower-case one: lower-casing leaves it and upper-casing changes it.
[[nodiscard]] bool startsLower(QStringView text);
/// `text` with its first character upper-cased (which may make it longer).
[[nodiscard]] QString capitalised(QStringView text);
/// `text` with its first character lower-cased.
[[nodiscard]] QString decapitalised(QStringView text);

[[nodiscard]] QSet<QString> setOf(std::initializer_list<const char*> words);

/// A system word list, read whole; gzip-compressed when its name ends in ".gz". Empty when it cannot be read.
[[nodiscard]] QByteArray readList(const Path& path);

} // namespace tolva::TextPieces
