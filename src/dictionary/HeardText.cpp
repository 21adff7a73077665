/*
 * Reduces heard text to forms that can be compared or shown, one building on the other where it
 * can. The comparison key is made character by character after lower-casing and folding, and the
 * bare letters are taken from that key, so the two agree on what counts as the same character. The
 * display form goes its own way and skips the folding.
 */
#include "dictionary/HeardText.h"

#include "base/Text.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"

#include <QStringList>

namespace tolva::HeardText {
namespace {

bool isWordCharacter(char32_t c) { return QChar::isLetterOrNumber(c); }

bool isApostrophe(char32_t c) { return c == U'\'' || c == U'’'; }

} // namespace

QString key(QStringView text)
{
    const QString folded = WordRules::fold(Text::lowercased(text)).replace(QChar(0x2019), QLatin1Char('\''));
    QString spaced;
    bool inGap = false;
    for (const char32_t c : folded.toUcs4()) {
        if (isWordCharacter(c) || c == U'\'') {
            if (c != U'\'')
                spaced += QString::fromUcs4(&c, 1);
            // An apostrophe adds nothing yet ends a gap, so it never splits a word: "rock 'n'
            // roll" gives "rock n roll".
            inGap = false;
        } else if (!inGap) {
            spaced += QLatin1Char(' ');
            inGap = true;
        }
    }
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString surface(QStringView text)
{
    QStringList kept;
    for (const QString& piece : WordList::tidy(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QList<uint> scalars = Text::lowercased(piece).toUcs4();
        qsizetype from = 0;
        qsizetype to = scalars.size();
        const auto keep = [&](uint c) { return isWordCharacter(c) || isApostrophe(c); };
        while (from < to && !keep(scalars[from]))
            ++from;
        while (to > from && !keep(scalars[to - 1]))
            --to;
        // A piece with no letter, digit or apostrophe, such as a lone dash, has shrunk to nothing
        // and is left out.
        if (from < to)
            kept.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()) + from, to - from));
    }
    return kept.join(QLatin1Char(' '));
}

QString letters(QStringView text)
{
    QString out;
    for (const char32_t c : key(text).toUcs4())
        if (isWordCharacter(c))
            out += QString::fromUcs4(&c, 1);
    return out;
}

} // namespace tolva::HeardText
