#pragma once

// An English text normaliser for scoring recognised words against what was said: case, punctuation and
// hyphens aside; a few titles written out as read; numbers, spelled or in digits, as their digits one by one,
// so that "ten" and "10", or "two nine three" and "293", are the same words.

#include "WordErrors.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tolva::recognizer::english {

namespace detail {

inline const QHash<QString, int>& smallNumbers()
{
    static const QHash<QString, int> table{
        {"zero", 0},      {"one", 1},       {"two", 2},       {"three", 3},    {"four", 4},     {"five", 5},
        {"six", 6},       {"seven", 7},     {"eight", 8},     {"nine", 9},     {"ten", 10},     {"eleven", 11},
        {"twelve", 12},   {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17},
        {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},   {"thirty", 30},  {"forty", 40},   {"fifty", 50},
        {"sixty", 60},    {"seventy", 70},  {"eighty", 80},   {"ninety", 90}};
    return table;
}

/// Spelled numbers from `words[at]` on, as their value: "twenty five" 25, "three hundred and two" 302. A run
/// of single digits ("two nine three") gives one number per word, as a speaker reads digits.
inline QStringList spelled(const QStringList& words)
{
    QStringList out;
    const auto& small = smallNumbers();
    for (qsizetype i = 0; i < words.size();) {
        if (!small.contains(words[i])) {
            out << words[i++];
            continue;
        }
        long long total = 0, group = 0;
        bool any = false;
        while (i < words.size()) {
            const QString& w = words[i];
            if (small.contains(w)) {
                const int v = small[w];
                // "two nine": digits read one by one, each its own number.
                if (any && group % 10 != 0 && v < 10)
                    break;
                if (any && group % 100 != 0 && v >= 10)
                    break;
                group += v;
            } else if (w == QLatin1String("hundred") && any) {
                group *= 100;
            } else if ((w == QLatin1String("thousand") || w == QLatin1String("million")) && any) {
                total += group * (w == QLatin1String("thousand") ? 1000 : 1000000);
                group = 0;
            } else if (w == QLatin1String("and") && any && i + 1 < words.size() && small.contains(words[i + 1]) &&
                       group % 100 == 0 && group > 0) {
                // "three hundred and two"
            } else {
                break;
            }
            any = true;
            ++i;
        }
        out << QString::number(total + group);
    }
    return out;
}

} // namespace detail

inline QStringList words(QString text)
{
    text = text.toLower();
    text.replace(QChar(0x2019), QLatin1Char('\''));
    text.replace(QRegularExpression(QStringLiteral("[-–—/]")), QStringLiteral(" "));
    // Digits grouped by commas or points stay one number; other punctuation goes.
    text.replace(QRegularExpression(QStringLiteral("(\\d)[,.](\\d)")), QStringLiteral("\\1\\2"));
    text.remove(QRegularExpression(QStringLiteral("[^\\w\\s']")));
    QStringList split = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (auto& w : split) {
        while (w.startsWith(QLatin1Char('\'')))
            w.remove(0, 1);
        while (w.endsWith(QLatin1Char('\'')))
            w.chop(1);
        if (w == QLatin1String("mr"))
            w = QStringLiteral("mister");
        else if (w == QLatin1String("mrs"))
            w = QStringLiteral("missus");
        else if (w == QLatin1String("meters") || w == QLatin1String("metres") || w == QLatin1String("m"))
            w = QStringLiteral("meters");
    }
    split.removeAll(QString());
    QStringList out;
    for (const QString& w : detail::spelled(split)) {
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        if (digits.match(w).hasMatch())
            for (const QChar d : w)
                out << QString(d);
        else
            out << w;
    }
    return out;
}

/// Substitutions, insertions and deletions between the normalised words of two texts.
inline int errors(const QString& reference, const QString& hypothesis)
{
    return clips::wordDistance(words(reference), words(hypothesis));
}

} // namespace tolva::recognizer::english
