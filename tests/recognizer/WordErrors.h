#pragma once

// Word error counting for the recogniser's tests and benchmarks: case, punctuation and hyphens
// aside, and "Mr." read as "mister" as the reference transcripts spell it.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tolva::recognizer::clips {

inline QStringList normalisedWords(QString text)
{
    text = text.toLower();
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    text.remove(QRegularExpression(QStringLiteral("[^\\w\\s']")));
    QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (auto& w : words)
        if (w == QLatin1String("mr"))
            w = QStringLiteral("mister");
    return words;
}

/// Substitutions, insertions and deletions between two lists of words, by edit distance.
inline int wordDistance(const QStringList& ref, const QStringList& hyp)
{
    std::vector<int> row(static_cast<std::size_t>(hyp.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= ref.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= hyp.size(); ++j) {
            const int up = row[static_cast<std::size_t>(j)];
            const int cost = ref[i - 1] == hyp[j - 1] ? 0 : 1;
            row[static_cast<std::size_t>(j)] =
                std::min({up + 1, row[static_cast<std::size_t>(j - 1)] + 1, diagonal + cost});
            diagonal = up;
        }
    }
    return row.back();
}

/// Substitutions, insertions and deletions between two texts, by edit distance over their words.
inline int wordErrors(const QString& reference, const QString& hypothesis)
{
    return wordDistance(normalisedWords(reference), normalisedWords(hypothesis));
}

/// Word errors, and the longest run of reference words missing in a row: the live path must never lose a stretch.
struct Scored {
    int errors = 0;
    int lostRun = 0;
};

/// One step of an alignment of two lists of words: a reference word (`ref`) and a written one (`hyp`), either of
/// them -1 when the other was lost or added.
struct Aligned {
    int ref = -1;
    int hyp = -1;
};

/// An alignment of least edit distance, in order; of equal ones, the one that pairs equal words.
inline std::vector<Aligned> align(const QStringList& ref, const QStringList& hyp)
{
    const auto n = static_cast<std::size_t>(ref.size()), m = static_cast<std::size_t>(hyp.size());
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (std::size_t i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (std::size_t j = 0; j <= m; ++j)
        d[0][j] = int(j);
    auto differ = [&](std::size_t i, std::size_t j) { return ref[qsizetype(i - 1)] == hyp[qsizetype(j - 1)] ? 0 : 1; };
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + differ(i, j)});
    std::vector<Aligned> out;
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + differ(i, j))
            out.push_back({int(--i), int(--j)});
        else if (i > 0 && d[i][j] == d[i - 1][j] + 1)
            out.push_back({int(--i), -1});
        else
            out.push_back({-1, int(--j)});
    }
    std::reverse(out.begin(), out.end());
    return out;
}

/// Word errors by an alignment, and the longest run of deletions in it.
inline Scored scored(const QString& reference, const QString& hypothesis)
{
    const auto ref = normalisedWords(reference), hyp = normalisedWords(hypothesis);
    Scored s;
    int run = 0;
    for (const auto& a : align(ref, hyp)) {
        if (a.ref >= 0 && a.hyp >= 0 && ref[a.ref] == hyp[a.hyp]) {
            run = 0;
            continue;
        }
        ++s.errors;
        run = a.hyp < 0 ? run + 1 : 0;
        s.lostRun = std::max(s.lostRun, run);
    }
    return s;
}

struct Clip {
    QString file;
    QString reference;
};

/// The LibriVox clips of Debian's pocketsphinx-testdata and what is said in them.
inline std::vector<Clip> librivoxClips()
{
    const QString dir =
        QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-");
    return {
        {dir + QStringLiteral("0870.wav"),
         QStringLiteral("and mister john dashwood had then leisure to consider how much there "
                        "might be prudently in his power to do for them")},
        {dir + QStringLiteral("0880.wav"), QStringLiteral("he was not an ill disposed young man")},
        {dir + QStringLiteral("0890.wav"),
         QStringLiteral("unless to be rather cold hearted and rather selfish is to be ill disposed")},
        {dir + QStringLiteral("0920.wav"),
         QStringLiteral("had he married a more a amiable woman he might have been made still more "
                        "respectable than he was")},
        {dir + QStringLiteral("0930.wav"), QStringLiteral("he might even have been made amiable himself")},
    };
}

} // namespace tolva::recognizer::clips
