/*
 * Cuts a text into tokens and sorts groups of them into kinds, so that the repair pass can tell
 * whether the words after a cue replace those before it. words makes the tokens, kindOf names the
 * kind of a group, headKind adds the word it modifies, and sameKind compares the two sides of a
 * cue. The tables and patterns are function-local statics, built on first call and shared from
 * then on.
 */
#include "cleanup/TakeBackWords.h"

#include "base/Regex.h"
#include "base/Text.h"
#include "dictionary/Lexicon.h"
#include "dictionary/TextPieces.h"

namespace tolva::TakeBack {
using namespace TextPieces;

namespace {

// kindOf looks here after its number test and by the lower-case form, so "may" and "march" count
// as months even when used as verbs.
const std::vector<std::pair<QString, QSet<QString>>>& kinds()
{
    static const std::vector<std::pair<QString, QSet<QString>>> table{
        {QStringLiteral("weekday"),
         setOf({"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"})},
        {QStringLiteral("month"), setOf({"january", "february", "march", "april", "may", "june", "july", "august",
                                         "september", "october", "november", "december"})},
        {QStringLiteral("colour"), tables().colours},
        {QStringLiteral("day"), tables().days},
    };
    return table;
}

const Regex& wordRegex()
{
    // The last character must be a letter, a digit or "%", so "five." loses its point while "5:30"
    // and "o'clock" stay whole. A hyphen splits: "twenty-one" is two words.
    static const Regex re =
        Regex::make(QStringLiteral("[\\p{L}\\p{N}$][\\p{L}\\p{N}'’:.$%]*[\\p{L}\\p{N}%]|[\\p{L}\\p{N}]")).value();
    return re;
}

const Regex& numberPattern()
{
    // Matched against the lower-case form, so "5PM" counts. It takes "$5", "5:30", "21st" and
    // "3.5%", but no spelled-out number.
    static const Regex re = Regex::make(QStringLiteral("^\\$?\\d+([.:,]\\d+)?(st|nd|rd|th|am|pm|%)?$")).value();
    return re;
}

// A capital at a sentence start says nothing about the word, so it is not taken as the sign of a
// name.
bool passesNameTest(const W& w) { return startsUpper(w.text) && !w.sentenceStart && w.lower != QLatin1StringView("i"); }

// Tells a range from a clock time, since both use "to". "Ten to five" is a time, with a
// minute-like word before and an hour after, and stays a "number"; so does "ten to 5", as figures
// from 1 to 12 count as hours. "5 to six" is a range, because a figure is not minute-like here.
QString toRule(const std::vector<W>& words)
{
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (words[k].lower != QLatin1StringView("to"))
            continue;
        if (k == 0 || k + 1 == words.size())
            return QStringLiteral("range");
        const QString& before = words[k - 1].lower;
        const QString& after = words[k + 1].lower;
        const bool minuteLike = tables().numberWords.contains(before) || before == QLatin1StringView("half") ||
                                before == QLatin1StringView("quarter");
        if (tables().hourWords.contains(after)) {
            if (minuteLike)
                continue;
            return QStringLiteral("range");
        }
        bool parsed = false;
        const int hour = after.toInt(&parsed, 10);
        if (minuteLike && parsed && hour >= 1 && hour <= 12)
            continue;
        return QStringLiteral("range");
    }
    return QStringLiteral("number");
}

} // namespace

const Tables& tables()
{
    static const Tables shared;
    return shared;
}

const QHash<QString, QSet<QString>>& skipAfter()
{
    static const QHash<QString, QSet<QString>> table{
        {QStringLiteral("i mean"), setOf({"it", "that", "this", "well", "business", "what", "you", "to", "i", "like",
                                          "roughly", "about", "the", "a"})},
        {QStringLiteral("i meant"), setOf({"it", "that", "to", "what"})},
        {QStringLiteral("sorry"), setOf({"i", "i'm", "about", "but", "if", "that", "we", "you", "it"})},
        {QStringLiteral("wait"), setOf({"for", "until", "till", "a", "and", "to", "outside"})},
        {QStringLiteral("actually"), setOf({"i", "it", "we", "that", "this", "the", "a", "you", "they", "there", "is",
                                            "was", "not", "quite", "pretty", "really"})},
        {QStringLiteral("no"), setOf({"one", "doubt", "way", "idea", "problem", "worries", "matter", "longer", "more",
                                      "less", "one's", "thanks", "i", "it", "not"})},
    };
    return table;
}

const QSet<QString>& function() { return Lexicon::function(); }

bool isClauseMark(QChar c) { return QStringView(u",.?!;").contains(c); }

bool matchesNumber(const W& w) { return numberPattern().matchesWhole(w.lower); }

// A sign or currency symbol written against a number belongs to it ("-3", "€5"), unless it joins two numbers.
qsizetype withAttachedSign(QStringView text, qsizetype start)
{
    if (start >= text.size() || !text[start].isDigit())
        return start;
    qsizetype at = start;
    while (at > 0) {
        const QChar c = text[at - 1];
        const bool sign = c == QLatin1Char('-') || c == QLatin1Char('+') || c == QChar(0x2212) ||
                          c.category() == QChar::Symbol_Currency;
        if (!sign)
            break;
        --at;
    }
    // In "3-5" the hyphen joins two numbers, so the 5 keeps its own start; in "-€5" both signs are
    // taken in.
    if (at < start && at > 0 && text[at - 1].isLetterOrNumber())
        return start;
    return at;
}

std::vector<W> words(QStringView text)
{
    std::vector<W> out;
    for (const Regex::Match& m : wordRegex().findAll(text)) {
        W w;
        w.start = m.start;
        w.length = m.end - m.start;
        w.text = text.mid(w.start, w.length).toString();
        w.lower = Text::lowercased(w.text).replace(QChar(0x2019), QLatin1Char('\''));
        qsizetype at = w.start;
        while (at > 0 && (text[at - 1] == QLatin1Char(' ') || text[at - 1] == QLatin1Char('\t')))
            --at;
        // The step back passes only blanks and tabs, so a comma, quote or line break before the
        // word leaves the flag false.
        w.sentenceStart = at == 0 || QStringView(u".!?").contains(text[at - 1]);
        out.push_back(std::move(w));
    }
    return out;
}

const std::vector<QStringList>& cueList()
{
    // The order matters to run, which takes the first match: with "no" ahead of "no wait", "wait"
    // would be read as the repair. Joined by one blank, these phrases are also looked up in
    // skipAfter and repairCues, so the spellings must agree.
    static const std::vector<QStringList> cues = [] {
        std::vector<QStringList> out;
        for (const char* cue :
             {"no i mean", "no make that", "actually no", "scratch that", "or rather", "make that", "no wait",
              "no sorry", "sorry no", "i meant", "i mean", "actually", "sorry", "wait", "no"})
            out.push_back(QString::fromUtf8(cue).split(QLatin1Char(' ')));
        return out;
    }();
    return cues;
}

bool isNumberish(const W& w) { return tables().numberWords.contains(w.lower) || matchesNumber(w); }

// Tells cut which words it may put in lower case. A word outside these lists might be a name, so
// it is left as written.
bool neverCapitalised(const W& w)
{
    if (w.lower == QLatin1StringView("i"))
        return false;
    return isNumberish(w) || tables().timeGlue.contains(w.lower) || function().contains(w.lower) ||
           tables().colours.contains(w.lower) || tables().days.contains(w.lower);
}

std::optional<QString> kindOf(const std::vector<W>& group)
{
    if (group.empty())
        return std::nullopt;
    // Glue such as "past" may stand inside a number but cannot make one alone, and only "half" and
    // "quarter" may open it: "half past five" is a number, "and five" is not.
    bool allNumber = true;
    bool anyNumber = false;
    for (const W& w : group) {
        if (tables().numberWords.contains(w.lower) || matchesNumber(w)) {
            anyNumber = true;
        } else if (!tables().timeGlue.contains(w.lower)) {
            allNumber = false;
            break;
        }
    }
    const W& first = group.front();
    if (allNumber && anyNumber &&
        (isNumberish(first) || first.lower == QLatin1StringView("half") || first.lower == QLatin1StringView("quarter")))
        return toRule(group);
    if (group.size() == 1) {
        for (const auto& [name, members] : kinds())
            if (members.contains(first.lower))
                return name;
        if (passesNameTest(first))
            return QStringLiteral("name");
        return std::nullopt;
    }
    if (group.size() == 2 && passesNameTest(group[0]) && passesNameTest(group[1]))
        return QStringLiteral("name");
    return std::nullopt;
}

std::optional<QString> headKind(const std::vector<W>& group)
{
    if (group.size() != 2)
        return std::nullopt;
    const auto k = kindOf({group[0]});
    if (!k)
        return std::nullopt;
    return *k + QLatin1Char(':') + group[1].lower;
}

// Compares x with as many words of y as x has, then falls back to the first word of y alone. For
// "half past five, no, six please" the pair "six please" has no kind, but "six" is a number, so
// the result is "number" with a count of 1.
std::optional<std::pair<QString, int>> sameKind(const std::vector<W>& x, const std::vector<W>& y)
{
    if (y.empty())
        return std::nullopt;
    const std::vector<W> head(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), y.size())));
    const bool repeated =
        x.size() == head.size() &&
        std::equal(x.begin(), x.end(), head.begin(), [](const W& a, const W& b) { return a.lower == b.lower; });
    // "Five, no, five" changes nothing, so there is no repair to make.
    if (repeated)
        return std::nullopt;
    if (x.size() == 2) {
        const auto hx = headKind(x);
        const auto hy = headKind(head);
        if (hx && hy && *hx == *hy)
            return std::pair(*hx, 2);
    }
    const auto kx = kindOf(x);
    if (!kx)
        return std::nullopt;
    const auto hasTo = [](const std::vector<W>& g) {
        return std::any_of(g.begin(), g.end(), [](const W& w) { return w.lower == QLatin1StringView("to"); });
    };
    if (const auto ky = kindOf(head)) {
        // A "to" on both sides lets a time match a range, as with "ten to five" and "5 to six".
        if (*ky == *kx || (hasTo(x) && hasTo(head)))
            return std::pair(*kx, static_cast<int>(head.size()));
        return std::nullopt;
    }
    if (kindOf({y.front()}) == kx)
        return std::pair(*kx, 1);
    return std::nullopt;
}

// Guards against replacing one end of a range when both were said again. In "from two to three,
// no, four to five" with xFirst 3 and yLast 5, "two to" stands before and "to five" after, so the
// answer is true; the swap would have given "from two to four to five".
bool redoesRange(const std::vector<W>& t, qsizetype xFirst, qsizetype yLast)
{
    const auto n = static_cast<qsizetype>(t.size());
    if (xFirst < 0 || xFirst >= n || yLast < 0 || yLast >= n)
        return false;
    // Steps over "pm" so that "four pm to five" is seen as a range too.
    while (yLast + 1 < n && tables().clockWords.contains(t[yLast + 1].lower))
        ++yLast;
    const auto joins = [](const W& w) {
        return w.lower == QLatin1StringView("and") || w.lower == QLatin1StringView("to");
    };
    if (!isNumberish(t[xFirst]) || xFirst < 2 || !joins(t[xFirst - 1]) ||
        !(isNumberish(t[xFirst - 2]) || tables().clockWords.contains(t[xFirst - 2].lower)))
        return false;
    return yLast + 2 < n && joins(t[yLast + 1]) && isNumberish(t[yLast + 2]);
}

} // namespace tolva::TakeBack
