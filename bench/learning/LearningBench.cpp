// Judging the edit of a long paste: one misheard name corrected, a dictionary of 500 words, the real lexicon
// (built once, outside the timing, as the paste watch holds it between corrections). The longest paste
// that can be judged is bounded by the alignment's size: about 4,470 words against a field of the same length.

#include "dictionary/Lexicon.h"
#include "learning/Correction.h"
#include "learning/LexiconJudge.h"
#include "learning/Reading.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace tolva;

namespace {

QString paste(int words)
{
    static const QStringList sentences{
        QStringLiteral("so I think we should send the report to the team before noon."),
        QStringLiteral("meet me at six at the office near the station, and bring the drafts."),
        QStringLiteral("the numbers look good and sales grew again this quarter."),
        QStringLiteral("we talked about the plan for next week with the whole group."),
    };
    QString text = QStringLiteral("I told kelldra ");
    for (int i = 0; Correction::tokens(text).size() < static_cast<size_t>(words); ++i)
        text += sentences[i % sentences.size()] + QLatin1Char(' ');
    while (Correction::tokens(text).size() > static_cast<size_t>(words))
        text.chop(text.size() - text.trimmed().lastIndexOf(QLatin1Char(' ')));
    return text;
}

const Lexicon& lexicon()
{
    static const Lexicon shared;
    return shared;
}

std::vector<WordList::Word> dictionary()
{
    std::vector<WordList::Word> words;
    for (int i = 0; i < 500; ++i)
        words.push_back({QString::number(i), QStringLiteral("Name%1 Surname%1").arg(i), QDateTime(), std::nullopt});
    words.push_back({QStringLiteral("k"), QStringLiteral("Keldra"), QDateTime(), std::nullopt});
    return words;
}

void judgeEdit(benchmark::State& state, const QString& delivered)
{
    (void)lexicon();
    const QString field = QString(delivered).replace(QStringLiteral("kelldra"), QStringLiteral("Keldra"));
    const auto words = dictionary();
    const QDateTime at = QDateTime::currentDateTimeUtc();
    qsizetype lessons = 0;
    for (auto _ : state) {
        // A fresh memo each time, as each judging makes one.
        const auto judge = Correction::lexiconJudge(lexicon);
        const Correction::Reading reading = Correction::read(delivered, field, words, {}, judge, at);
        lessons = static_cast<qsizetype>(reading.lessons().size());
        benchmark::DoNotOptimize(lessons);
    }
    state.counters["units"] = static_cast<double>(delivered.size());
    state.counters["lessons"] = static_cast<double>(lessons);
}

void longestWatchedByValue(benchmark::State& state)
{
    // The longest field value the watch reads whole: 20,000 units, all of it the paste.
    QString text = paste(4000).left(20'000);
    judgeEdit(state, text);
}

void longestJudged(benchmark::State& state) { judgeEdit(state, paste(4470)); }

void everyday(benchmark::State& state) { judgeEdit(state, paste(60)); }

} // namespace

BENCHMARK(everyday)->Unit(benchmark::kMillisecond);
BENCHMARK(longestWatchedByValue)->Unit(benchmark::kMillisecond);
BENCHMARK(longestJudged)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
