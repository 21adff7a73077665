/*
 * Cuts, trims and re-cases QString text for the dictionary code and loads word lists from disk.
 * Both splitters share one loop and differ in their separator test; the letter-case helpers all
 * rest on finding the first grapheme cluster. Nothing here keeps state between calls.
 */
#include "dictionary/TextPieces.h"

#include "base/Files.h"
#include "base/Text.h"

#include <zlib.h>

namespace tolva::TextPieces {
namespace {

// Emits a piece at a separator if one has been collected, so runs of separators and separators at
// either end yield no empty strings: ", a,,b" cut at comma and space gives "a" and "b".
template <class IsSeparator> QStringList split(QStringView text, IsSeparator isSeparator)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            // The exchange hands the piece over and leaves an empty one to collect the next.
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, {}));
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

QStringList splitAtWhitespace(QStringView text)
{
    return split(text, [](QChar c) { return c.isSpace(); });
}

QStringList splitAtAny(QStringView text, QStringView separators)
{
    return split(text, [separators](QChar c) { return separators.contains(c); });
}

QStringView trimSpacesAndTabs(QStringView s)
{
    while (!s.isEmpty() && isSpaceOrTab(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isSpaceOrTab(s.back()))
        s.chop(1);
    return s;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

QString firstCharacter(QStringView text)
{
    // A growing prefix: the first character is whole once a second one starts within the prefix.
    for (qsizetype prefix = 16;; prefix *= 2) {
        // Once the prefix covers the text, the whole text is segmented. This is what ends the loop
        // when the text is a single cluster, however long.
        if (prefix >= text.size())
            return text.isEmpty() ? QString() : Text::graphemes(text).value(0);
        const QStringList characters = Text::graphemes(text.left(prefix));
        if (characters.size() >= 2)
            return characters.front();
    }
}

bool startsUpper(QStringView text)
{
    const QString first = firstCharacter(text);
    // The second comparison rules out digits and letters without case, which therefore start
    // neither upper nor lower.
    return !first.isEmpty() && Text::uppercased(first) == first && Text::lowercased(first) != first;
}

bool startsLower(QStringView text)
{
    const QString first = firstCharacter(text);
    return !first.isEmpty() && Text::lowercased(first) == first && Text::uppercased(first) != first;
}

QString capitalised(QStringView text)
{
    const QString first = firstCharacter(text);
    // The rest is cut at the length of the original character, not of its upper-cased form, which
    // may be longer.
    return Text::uppercased(first) + text.mid(first.size()).toString();
}

QString decapitalised(QStringView text)
{
    const QString first = firstCharacter(text);
    return Text::lowercased(first) + text.mid(first.size()).toString();
}

QSet<QString> setOf(std::initializer_list<const char*> words)
{
    QSet<QString> out;
    for (const char* w : words)
        out.insert(QString::fromUtf8(w));
    return out;
}

QByteArray readList(const Path& path)
{
    if (!path.endsWith(QLatin1StringView(".gz")))
        return Files::read(path).value_or(QByteArray());
    gzFile in = gzopen(path.toLocal8Bit().constData(), "rb");
    if (!in)
        return {};
    QByteArray out;
    char buffer[1 << 16];
    int got = 0;
    // gzread answers 0 at the end and a negative number on an error; either ends the loop.
    while ((got = gzread(in, buffer, sizeof buffer)) > 0)
        out.append(buffer, got);
    gzclose(in);
    return out;
}

} // namespace tolva::TextPieces
