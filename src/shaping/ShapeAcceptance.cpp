// The test every shaped text passes before it may replace the cleaned one. A model asked to tidy a dictation
// sometimes answers it, drops most of it, translates it, changes a number, invents a name or speaks for a "we"
// the speaker never mentioned; each of those is refused with a short reason.
#include "base/Regex.h"
#include "base/Text.h"
#include "shaping/LanguageGuess.h"
#include "shaping/Shape.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace tolva {
namespace {

const QStringList& units()
{
    static const QStringList words = {
        QStringLiteral("zero"),    QStringLiteral("one"),       QStringLiteral("two"),      QStringLiteral("three"),
        QStringLiteral("four"),    QStringLiteral("five"),      QStringLiteral("six"),      QStringLiteral("seven"),
        QStringLiteral("eight"),   QStringLiteral("nine"),      QStringLiteral("ten"),      QStringLiteral("eleven"),
        QStringLiteral("twelve"),  QStringLiteral("thirteen"),  QStringLiteral("fourteen"), QStringLiteral("fifteen"),
        QStringLiteral("sixteen"), QStringLiteral("seventeen"), QStringLiteral("eighteen"), QStringLiteral("nineteen")};
    return words;
}

const QStringList& tens()
{
    static const QStringList words = {QStringLiteral("twenty"), QStringLiteral("thirty"), QStringLiteral("forty"),
                                      QStringLiteral("fifty"),  QStringLiteral("sixty"),  QStringLiteral("seventy"),
                                      QStringLiteral("eighty"), QStringLiteral("ninety")};
    return words;
}

const QStringList& ordinals()
{
    static const QStringList words = {
        QStringLiteral("first"),      QStringLiteral("second"),      QStringLiteral("third"),
        QStringLiteral("fourth"),     QStringLiteral("fifth"),       QStringLiteral("sixth"),
        QStringLiteral("seventh"),    QStringLiteral("eighth"),      QStringLiteral("ninth"),
        QStringLiteral("tenth"),      QStringLiteral("eleventh"),    QStringLiteral("twelfth"),
        QStringLiteral("thirteenth"), QStringLiteral("fourteenth"),  QStringLiteral("fifteenth"),
        QStringLiteral("sixteenth"),  QStringLiteral("seventeenth"), QStringLiteral("eighteenth"),
        QStringLiteral("nineteenth"), QStringLiteral("twentieth")};
    return words;
}

// Gives "three" and "third" the value that "3" has, so a number may change its spelling. Tens are
// 20 + 10 * index ("fifty", index 3, is 50); ordinals are index + 1, since their list starts at
// "first".
const QHash<QString, int>& numberWords()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> values;
        for (int i = 0; i < tens().size(); ++i)
            values.insert(tens()[i], 20 + 10 * i);
        for (int i = 0; i < units().size(); ++i)
            values.insert(units()[i], i);
        for (int i = 0; i < ordinals().size(); ++i)
            values.insert(ordinals()[i], i + 1);
        return values;
    }();
    return table;
}

bool isTens(const QString& word) { return tens().contains(word); }

// These are sets of single characters, not patterns: the hyphen among the openers is a list
// bullet, not a range.
const QString openers = QStringLiteral("\"'\u201C\u2018([\u00AB*\u2022-\u2013\u2014");
const QString closers = QStringLiteral("\"'\u201D\u2019)]\u00BB");
const QString sentenceEnds = QStringLiteral(".!?\u2026");

// Forms of "I" have a capital in mid-sentence without being names, so `capitalised` leaves them
// out.
const QSet<QString>& singularFirst()
{
    static const QSet<QString> words = {QStringLiteral("i"), QStringLiteral("i'm"), QStringLiteral("i'll"),
                                        QStringLiteral("i've"), QStringLiteral("i'd")};
    return words;
}

// The entries must have the form that `plainKey` gives, lower case with a straight apostrophe, or
// they would never match.
const QSet<QString>& pluralFirst()
{
    static const QSet<QString> words = {QStringLiteral("we"),    QStringLiteral("we're"),     QStringLiteral("we've"),
                                        QStringLiteral("we'll"), QStringLiteral("we'd"),      QStringLiteral("our"),
                                        QStringLiteral("ours"),  QStringLiteral("ourselves"), QStringLiteral("us"),
                                        QStringLiteral("let's")};
    return words;
}

// Only narrows the view, so the result points into the caller's string and must not outlive it.
QStringView trimmedOf(QStringView text, const QString& set)
{
    while (!text.isEmpty() && set.contains(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && set.contains(text.back()))
        text.chop(1);
    return text;
}

bool isPunctuationOrSymbol(QChar c) { return c.isPunct() || c.isSymbol(); }

// Brings a word to a form that can be compared: lower case, straight apostrophes, no punctuation
// around it. Apostrophes inside stay, so "(We’re," becomes "we're" and can be found in
// `pluralFirst`.
QString plainKey(QStringView word)
{
    QString key = Text::lowercased(word);
    key.replace(u'\u2019', u'\'');
    qsizetype from = 0;
    qsizetype to = key.size();
    while (from < to && key[from] != u'\'' && isPunctuationOrSymbol(key[from]))
        ++from;
    while (to > from && key[to - 1] != u'\'' && isPunctuationOrSymbol(key[to - 1]))
        --to;
    while (from < to && key[from] == u'\'')
        ++from;
    while (to > from && key[to - 1] == u'\'')
        --to;
    return key.mid(from, to - from);
}

// Drops a possessive as well, so that "Anna's" in the answer matches "anna" in the input.
QString nameKey(QStringView word)
{
    QString key = plainKey(word);
    if (key.endsWith(QStringLiteral("'s")))
        key.chop(2);
    return key;
}

QStringList tokens(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Lists the numbers of a text in order, as digits without leading zeros, whether they were spoken
// or written: "twenty-one files, 007" gives 21 and 7.
QStringList numbersList(const QString& text)
{
    static const auto expression = Regex::make(QStringLiteral("\\p{L}+|[0-9]+"));
    QStringList result;
    if (!expression)
        return result;
    const QString lower = Text::lowercased(text);
    // The tens word that a unit may still join: its index in the result and where it ends in the text.
    qsizetype tensIndex = -1;
    qsizetype tensEnd = 0;
    for (const auto& match : expression->findAll(lower)) {
        const QString run = lower.mid(match.start, match.end - match.start);
        if (run.front().isDigit()) {
            qsizetype zeros = 0;
            while (zeros < run.size() && run[zeros] == u'0')
                ++zeros;
            // A run of zeros alone must still leave one "0", not an empty string.
            result << (zeros == run.size() ? QStringLiteral("0") : run.mid(zeros));
            tensIndex = -1;
            continue;
        }
        const auto value = numberWords().constFind(run);
        if (value == numberWords().constEnd()) {
            tensIndex = -1;
            continue;
        }
        // A unit from one to nine joins the tens word just before it when a single space or hyphen
        // parts them: "twenty one" puts 20 in the list, then turns it into 21. "Twenty, one" stays
        // 20 and 1. The lookup in `units` keeps ordinals out, so "twenty first" gives 20 and 1.
        if (tensIndex >= 0 && *value >= 1 && *value <= 9 && units().indexOf(run) == *value) {
            const QStringView between = QStringView(lower).mid(tensEnd, match.start - tensEnd);
            if (between == u"-" || between == u" ") {
                const qsizetype index = tensIndex;
                result[index] = QString::number(result[index].toInt() + *value);
                // The tens word is used up, so "twenty one two" gives 21 and 2, not 23.
                tensIndex = -1;
                continue;
            }
        }
        result << QString::number(*value);
        if (isTens(run)) {
            tensIndex = result.size() - 1;
            tensEnd = match.end;
        } else
            tensIndex = -1;
    }
    return result;
}

// Collects the words that look like names: those with a capital first letter that do not start a
// line or a sentence, where a capital says nothing.
QStringList capitalised(const QString& text)
{
    QStringList result;
    for (const QString& line : text.split(u'\n')) {
        bool sentenceStart = true;
        for (const QString& word : tokens(line)) {
            const QStringView t = trimmedOf(word, openers);
            const auto firstLetter = std::find_if(t.begin(), t.end(), [](QChar c) { return c.isLetter(); });
            const bool hasLetter = firstLetter != t.end();
            // The letter must come first once the openers are gone, so "3D" is not taken for a
            // name.
            if (hasLetter && !sentenceStart && firstLetter == t.begin() && firstLetter->isUpper() &&
                !singularFirst().contains(nameKey(t)))
                result << t.toString();
            // Closing quotes and brackets come off first, so that a full stop inside them still
            // ends the sentence. A token without letters, such as a bullet, leaves the flag as it
            // was, and the word after it still counts as a start.
            const QStringView u = trimmedOf(word, closers);
            if (!u.isEmpty() && sentenceEnds.contains(u.back()))
                sentenceStart = true;
            else if (hasLetter)
                sentenceStart = false;
        }
    }
    return result;
}

// Finds the markers of a numbered list, "1." or "1)", at the start of a line or after a sentence
// end or colon.
QStringList listNumbers(const QString& text)
{
    static const auto expression =
        Regex::make(QStringLiteral("(?m)(?:^|[.!?:\u2026]\\s+|\\n\\s*)([1-9])[.)](?=\\s|$)"));
    if (!expression)
        return {};
    QStringList found;
    for (const auto& match : expression->findAll(text)) {
        const auto& group = match.groups.at(0);
        found << text.mid(group.first, group.second - group.first);
    }
    // The markers must run 1, 2, 3 without a gap; otherwise none is excused, and a stray "4." is
    // tested like other numbers.
    for (int i = 0; i < found.size(); ++i)
        if (found[i] != QString::number(i + 1))
            return {};
    return found;
}

} // namespace

// Runs the tests in turn and gives the reason of the first that fails. Each compares the answer
// with the input, so what the speaker said passes and what the model added does not.
std::optional<QString> Shape::accept(const QString& input, const QString& output, const QStringList& dictionary)
{
    const QString out = output.trimmed();
    // An answer of digits or punctuation alone has no words by `wordCount` and counts as empty.
    if (out.isEmpty() || wordCount(out) <= 0)
        return QStringLiteral("empty");
    const int in = wordCount(input);
    const int n = wordCount(out);
    if (in < n)
        return QStringLiteral("longer");
    // From 30 words on, less than a fifth is too little: of 40 words, 8 may remain but not 7.
    // Shorter inputs have no lower limit.
    if (in >= 30 && 0.2 * in > n)
        return QStringLiteral("shorter");
    // The test needs a confident guess for both texts; when either is missing, the languages are
    // not compared.
    if (in >= 6) {
        const auto la = LanguageGuess::confident(input);
        if (la) {
            const auto lb = LanguageGuess::confident(out);
            if (lb && *la != *lb)
                return QStringLiteral("language");
        }
    }

    const QStringList inList = numbersList(input);
    const QSet<QString> inNumbers(inList.begin(), inList.end());
    // Markers that the model added when it made a list are taken out, one occurrence each: in "1.
    // Buy 1 lamp" the second 1 remains and must occur in the input.
    QStringList outNumbers = numbersList(out);
    for (const QString& number : listNumbers(out))
        outNumbers.removeOne(number);
    // Only new numbers are refused; one that is left out or said twice passes.
    for (const QString& number : outNumbers)
        if (!inNumbers.contains(number))
            return QStringLiteral("number");

    QSet<QString> inKeys;
    const QStringList inTokens = tokens(input);
    for (const QString& word : inTokens)
        inKeys.insert(nameKey(word));
    // Capitals matter only in the answer: a name dictated as "anna" may come back as "Anna", since
    // the keys are in lower case.
    for (const QString& word : capitalised(out))
        if (!inKeys.contains(nameKey(word)))
            return QStringLiteral("name");

    // Catches dictionary names that the capitals test passes over, such as one at the start of a
    // sentence or in lower case.
    const QStringList inNamesList = names(input, dictionary);
    const QSet<QString> inNames(inNamesList.begin(), inNamesList.end());
    for (const QString& name : names(out, dictionary))
        if (!inNames.contains(name))
            return QStringLiteral("name");

    // One plural form in the input allows them all in the answer. This returns acceptance at once,
    // so a new test must go above it.
    for (const QString& word : inTokens)
        if (pluralFirst().contains(plainKey(word)))
            return std::nullopt;
    for (const QString& word : tokens(out))
        if (pluralFirst().contains(plainKey(word)))
            return QStringLiteral("we");
    return std::nullopt;
}

} // namespace tolva
