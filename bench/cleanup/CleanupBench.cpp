// Clean-up of a dictated text under a dictionary of 500 words, at 1,000 and 10,000 words, to show how the
// cost grows with the text.

#include "cleanup/Cleanup.h"
#include "dictionary/Lexicon.h"
#include "dictionary/SpellingRules.h"
#include "dictionary/WordList.h"
#include "dictionary/WordTagger.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tolva;

namespace {

// Everyday dictation: ordinary words, fillers, dictionary names heard in lower case, and take-backs.
QString dictation(int words)
{
    static const QStringList sentences{
        QStringLiteral("so um I think we should send the report to the team before noon"),
        QStringLiteral("meet me at five, no, six at the office near the station."),
        QStringLiteral("uh the numbers look good and sales grew again this quarter."),
        QStringLiteral("please ask name 17 surname 17 whether the draft is ready."),
        QStringLiteral("put it in the red box, sorry, the blue box."),
        QStringLiteral("hmm I want to go to the park, no wait, I want to stay home."),
        QStringLiteral("we talked with name 342 surname 342 about the plan for next week."),
    };
    QString text;
    int count = 0;
    // Stops at the first sentence that reaches the wanted count, so the text can exceed it by less
    // than one sentence.
    for (int i = 0; count < words; ++i) {
        const QString& s = sentences[i % sentences.size()];
        text += s + QLatin1Char(' ');
        // Words are counted as spaces plus one, on the sentence without its added trailing space.
        // The first sentence has 13 spaces and counts as 14 words; "name 17 surname 17" counts as
        // four.
        count += static_cast<int>(s.count(QLatin1Char(' '))) + 1;
    }
    return text;
}

// Fills a word list in a temporary folder with 500 names and gives each a learned spoken form. The
// numbers 17 and 342 in the dictated sentences lie within 0 to 499, so both spoken names have an
// entry to match.
class Dictionary {
public:
    Dictionary()
    {
        // Comes before the first add, so that the words go to the temporary file.
        WordList::setFile(m_dir.filePath(QStringLiteral("dictionary.json")));
        for (int i = 0; i < 500; ++i)
            (void)WordList::add(QStringLiteral("Name%1 Surname%1").arg(i));
        // Spoken forms of the names: "name 17 surname 17" is written "Name17 Surname17".
        WordRules::Entries entries;
        (void)WordRules::update([](WordRules::Entries& e) {
            // The words are read back from the list because the entries are keyed by the id each
            // word has there.
            for (const WordList::Word& w : WordList::load()) {
                WordRules::Entry entry = WordRules::unheard(w.word, {});
                // Takes the first part of the name and drops its four letters "Name": "Name17
                // Surname17" gives "Name17", then "17".
                const QString n = w.word.section(QLatin1Char(' '), 0, 0).mid(4);
                entry.learned = std::vector<WordRules::Learned>{
                    {QStringLiteral("name %1 surname %1").arg(n), w.word, QStringLiteral("2026-01-01T00:00:00Z")}};
                e[w.id] = entry;
            }
        });
        (void)WordRules::current();
    }

private:
    // Lives as long as the Dictionary, which the benchmarks hold in a static, so the word list's
    // file stays in place until the process ends.
    QTemporaryDir m_dir;
};

void cleanup(benchmark::State& state)
{
    // The library may call this function several times per size while it settles the number of
    // iterations. The static keeps the 500 words from being added again each time.
    static Dictionary dictionary;
    const QString text = dictation(static_cast<int>(state.range(0)));
    const auto rules = WordRules::current().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(Cleanup::traced(text, QStringLiteral("en_US")));
    // Shown beside the times, so that a run without the expected rules can be told from a fast
    // one.
    state.counters["rules"] = static_cast<double>(rules);
    // Gives the fit asked for by Complexity() its N. This is the requested word count, not the
    // slightly larger real one.
    state.SetComplexityN(state.range(0));
}

BENCHMARK(cleanup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// The three steps alone, to see where the time goes.
void fillers(benchmark::State& state)
{
    const QString text = dictation(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Cleanup::removeFillers(text));
}
BENCHMARK(fillers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void spellings(benchmark::State& state)
{
    static Dictionary dictionary;
    const QString text = dictation(static_cast<int>(state.range(0)));
    // Fetched once before the loop, so only the replacing is timed.
    const auto rules = WordRules::current();
    for (auto _ : state)
        benchmark::DoNotOptimize(WordRules::replaced(text, rules));
}
BENCHMARK(spellings)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void takeBacks(benchmark::State& state)
{
    // The raw dictation, with fillers and spoken names still in it, not the result of the other
    // two steps.
    const QString text = dictation(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Cleanup::correct(text));
}
BENCHMARK(takeBacks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// What the first clean-up of a process and each hearing sweep pay once.
void taggerLoad(benchmark::State& state)
{
    // A new tagger is built and destroyed in every iteration, so each one pays the full
    // construction.
    for (auto _ : state)
        benchmark::DoNotOptimize(WordTagger(WordTagger::Sources::system()).loaded());
}
BENCHMARK(taggerLoad)->Unit(benchmark::kMillisecond);

void lexiconLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Lexicon().hasVocabulary());
}
BENCHMARK(lexiconLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Made before the benchmarks run and kept until main returns, so that all of them run with an
    // application object.
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
