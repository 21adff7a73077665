/*
 * Measures how close two texts are in sound and in spelling, to tell whether one may be a
 * mishearing of the other. Each text is folded by `key()`, stripped to letters and digits by
 * `letters()` and reduced by `sound()` to a rough code of its consonants. `distance()` compares
 * codes and letters on a scale from 0 to 1, and `soundAlike()` accepts a pair only if both results
 * stay within their ceilings. Lengths and positions count whole characters as a person sees them,
 * not UTF-16 units.
 */
#include "learning/Correction.h"

#include "base/Text.h"
#include "dictionary/WordRules.h"

#include <algorithm>

namespace tolva::Correction {
namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The characters of a text as a person sees them; plain ASCII needs no break iterator.
QStringList characters(QStringView text)
{
    if (!isAscii(text))
        return Text::graphemes(text);
    QStringList out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(QString(c));
    return out;
}

// The first code point decides, so a letter followed by combining marks still counts as a letter.
bool isLetterOrNumber(const QString& character)
{
    if (character.isEmpty())
        return false;
    return QChar::isLetterOrNumber(character.toUcs4().value(0));
}

bool isVowel(QChar c) { return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u'; }

} // namespace

// The typographic apostrophe becomes the plain one, so "don't" has the same key whichever of the
// two was typed.
QString key(QStringView text)
{
    QString out = WordRules::fold(Text::lowercased(text));
    out.replace(QChar(0x2019), QLatin1Char('\''));
    return out;
}

// Blanks go as well as punctuation, so one word can be compared with two: the key "don't 2" gives
// "dont2".
QString letters(QStringView text)
{
    const QString k = key(text);
    if (isAscii(k)) {
        QString out;
        for (const QChar c : k)
            if (c.isLetterOrNumber())
                out += c;
        return out;
    }
    QString out;
    for (const QString& c : characters(k))
        if (isLetterOrNumber(c))
            out += c;
    return out;
}

// Vowels count only at the very start, and letters that sound alike share a code: "night" and
// "knight" both give "NT". The result is empty if the text has no letter or digit.
QString sound(QStringView text)
{
    // Each character of the letters is one "letter" of the rules; a character of more than one unit (a
    // combining sequence folding left alone) is never one of a–z and is written upper-cased.
    const QStringList c = characters(letters(text));
    const int n = static_cast<int>(c.size());
    if (n == 0)
        return {};
    // These helpers answer false outside the word, so the rules below can look one back and two
    // ahead without checking bounds.
    auto is = [&](int i, char16_t ch) { return i >= 0 && i < n && c[i].size() == 1 && c[i][0] == QChar(ch); };
    auto vowelAt = [&](int i) { return i >= 0 && i < n && c[i].size() == 1 && isVowel(c[i][0]); };
    auto eiy = [&](int i) { return is(i, u'e') || is(i, u'i') || is(i, u'y'); };

    int s = 0;
    QString out;
    if (n >= 2) {
        // The first letter of these pairs is silent and is skipped. The loop then starts at 1, so
        // a vowel there no longer counts as the word's first.
        const QString two = c[0] + c[1];
        if (two == u"kn" || two == u"gn" || two == u"pn" || two == u"wr" || two == u"ps")
            s = 1;
    }
    // At the start "x" sounds like "s" and "wh" like "w"; both are written here, and the loop
    // begins after them. "what" gives "WT", as "watt" does.
    if (is(0, u'x')) {
        out = QStringLiteral("S");
        s = 1;
        if (n == 1)
            return out;
    } else if (n >= 2 && is(0, u'w') && is(1, u'h')) {
        out = QStringLiteral("W");
        s = 2;
        if (n == 2)
            return out;
    }

    for (int i = s; i < n; ++i) {
        const bool hasNext = i + 1 < n;
        // A doubled letter is coded once. "c" is exempt because its two may sound different:
        // "accent" gives "AKSNT".
        if (i > 0 && c[i] == c[i - 1] && !is(i, u'c'))
            continue;
        const QString& letter = c[i];
        if (letter.size() != 1) {
            out += Text::uppercased(letter);
            continue;
        }
        const char16_t ch = letter[0].unicode();
        // Set when a rule has coded two letters at once; the loop then steps over the second,
        // which would otherwise be coded again by its own rule.
        bool consume = false;
        switch (ch) {
        case u'a':
        case u'e':
        case u'i':
        case u'o':
        case u'u':
            // All vowels at the start share one code, so "affect" and "effect" both give "AFKT".
            if (i == 0)
                out += u'A';
            break;
        case u'y':
            if (vowelAt(i + 1))
                out += u'Y';
            else if (i == 0)
                out += u'A';
            break;
        case u'b':
            // Silent only in a final "mb": "thumb" gives "0M".
            if (!(is(i - 1, u'm') && !hasNext))
                out += u'B';
            break;
        case u'c':
            // The order matters: "sch" must be tried before the plain "ch", so that "scheme" gives
            // "SKM" and not an "X".
            if (!hasNext) {
                out += u'K';
            } else if (is(i + 1, u'h') && is(i - 1, u's')) {
                out += u'K';
                consume = true;
            } else if (is(i + 1, u'h')) {
                out += u'X';
                consume = true;
            } else if (is(i + 1, u'k')) {
                out += u'K';
                consume = true;
            } else if (eiy(i + 1)) {
                out += u'S';
            } else {
                out += u'K';
            }
            break;
        case u'd':
            // "dge" is one sound: "badge" gives "BJ". Without the skip, the "g" before "e" would
            // add a second "J". Any other "d" is coded like "t".
            if (is(i + 1, u'g') && eiy(i + 2)) {
                out += u'J';
                consume = true;
            } else {
                out += u'T';
            }
            break;
        case u'f':
        case u'v': out += u'F'; break;
        case u'g':
            // "gh" is "K" before a vowel and silent elsewhere. The two empty branches keep the "g"
            // of a final "gn" or "gns" silent, so "sign" gives "SN"; without them it would fall
            // through to "K".
            if (!hasNext) {
                out += u'K';
            } else if (is(i + 1, u'h') && vowelAt(i + 2)) {
                out += u'K';
                consume = true;
            } else if (is(i + 1, u'h')) {
                consume = true;
            } else if (is(i + 1, u'n') && i + 2 == n) {
            } else if (is(i + 1, u'n') && is(i + 2, u's') && i + 3 == n) {
            } else if (eiy(i + 1)) {
                out += u'J';
            } else {
                out += u'K';
            }
            break;
        case u'h':
            if (vowelAt(i + 1))
                out += u'H';
            break;
        case u'j': out += u'J'; break;
        case u'k':
        case u'q': out += u'K'; break;
        case u'p':
            if (is(i + 1, u'h')) {
                out += u'F';
                consume = true;
            } else {
                out += u'P';
            }
            break;
        case u's':
            if (!hasNext) {
                out += u'S';
            } else if (is(i + 1, u'h')) {
                out += u'X';
                consume = true;
            } else if (is(i + 1, u'i') && (is(i + 2, u'a') || is(i + 2, u'o'))) {
                out += u'X';
            } else {
                out += u'S';
            }
            break;
        case u't':
            // The "t" of "tch" writes nothing, because the "ch" after it writes the "X": "catch"
            // gives "KX". "th" has a code of its own, the digit 0.
            if (!hasNext) {
                out += u'T';
            } else if (is(i + 1, u'h')) {
                out += u'0';
                consume = true;
            } else if (is(i + 1, u'i') && (is(i + 2, u'a') || is(i + 2, u'o'))) {
                out += u'X';
            } else if (is(i + 1, u'c') && is(i + 2, u'h')) {
            } else {
                out += u'T';
            }
            break;
        case u'w':
            if (vowelAt(i + 1))
                out += u'W';
            break;
        case u'x': out += QStringLiteral("KS"); break;
        case u'z': out += u'S'; break;
        default:
            // Digits stay as they are; the remaining consonants and letters of other scripts are
            // written upper-cased.
            if (letter[0].isNumber())
                out += letter;
            else
                out += Text::uppercased(letter);
        }
        if (consume)
            ++i;
    }
    return out;
}

// Counts the insertions, deletions and replacements needed and divides by the longer length: "NT"
// against "NTS" is 1/3. Two empty texts are 0 apart and one empty text is 1 from any other; both
// cases return early, so the division never sees a zero.
double distance(QStringView a, QStringView b)
{
    const QStringList x = characters(a);
    const QStringList y = characters(b);
    if (x.isEmpty())
        return y.isEmpty() ? 0.0 : 1.0;
    if (y.isEmpty())
        return 1.0;
    // One row is enough: until it is overwritten, `row[j]` still holds the value for the previous
    // character of `x`, and `diagonal` saves the one to its left before that is lost.
    std::vector<int> row(static_cast<size_t>(y.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[static_cast<size_t>(j)];
            const int cost = (x[i - 1] == y[j - 1] || x[i - 1].normalized(QString::NormalizationForm_C) ==
                                                          y[j - 1].normalized(QString::NormalizationForm_C))
                                 ? 0
                                 : 1;
            row[static_cast<size_t>(j)] = std::min({above + 1, row[static_cast<size_t>(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return static_cast<double>(row.back()) / static_cast<double>(std::max(x.size(), y.size()));
}

// The sound distance comes first, then the letter distance; `soundAlike()` unpacks them in that
// order.
std::pair<double, double> distances(QStringView heard, QStringView written)
{
    return {distance(sound(heard), sound(written)), distance(letters(heard), letters(written))};
}

// "night" and "knight" are 0 apart in sound and 1/6 in letters. The letter ceiling keeps out words
// that share a code but are spelled very differently, which a code without inner vowels easily
// lets happen.
bool soundAlike(QStringView a, QStringView b)
{
    const auto [s, l] = distances(a, b);
    return s <= soundCeiling && l <= letterCeiling;
}

} // namespace tolva::Correction
