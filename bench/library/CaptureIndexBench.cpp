// How long the capture index takes over a large library: the first scan, a launch that finds the cache,
// and a search. Run: build/bin/tolva-bench-capture-index [COUNT]
#include "base/Files.h"
#include "base/Json.h"
#include "base/SerialQueue.h"
#include "cleanup/Cleanup.h"
#include "cleanup/CleanupRecords.h"
#include "library/CaptureIndex.h"
#include "records/RecordingPackage.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace tolva;

namespace {

// Some words carry accents or capitals, so that the searches below have to match across both.
const QStringList vocabulary{"please", "fix",   "the",      "login",  "page",   "button",  "café",   "résumé", "deploy",
                             "branch", "merge", "review",   "this",   "window", "colour",  "header", "footer", "test",
                             "naïve",  "über",  "refactor", "parser", "cache",  "index",   "search", "agent",  "listen",
                             "crash",  "log",   "stack",    "trace",  "Zoë",    "Ångström"};

void makeLibrary(const Path& library, int count)
{
    // The fixed seed gives the same words in every run, so results for the same count can be
    // compared.
    std::mt19937 random(7);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1735689600, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        // Starts are 97 seconds apart and each capture ends 20 seconds after its start, so no two
        // overlap.
        const QDateTime at = start.addSecs(i * 97);
        const Path folder = Paths::join(library, RecordingPackage::folderName(at.toLocalTime()));
        (void)Files::makeFolder(folder);
        QStringList words;
        // Gives 12 to 51 words per capture.
        const int length = 12 + static_cast<int>(random() % 40);
        for (int w = 0; w < length; ++w)
            words << vocabulary[static_cast<qsizetype>(random() % static_cast<unsigned>(vocabulary.size()))];
        // The annotation count cycles through 0, 1 and 2.
        const QJsonObject meta{{"kind", "dictation"},
                               {"transcript", "done"},
                               {"startedAt", at.toString(Qt::ISODate)},
                               {"endedAt", at.addSecs(20).toString(Qt::ISODate)},
                               {"duration", 20.5},
                               {"held", true},
                               {"sessionReady", true},
                               {"annotations", static_cast<int>(i % 3)}};
        (void)Files::writeAtomically(Paths::join(folder, "meta.json"), *Json::write(meta, Json::Form::pretty));
        (void)Files::writeAtomically(Paths::join(folder, "delivered.json"),
                                     *Json::write(QJsonObject{{"text", words.join(' ')}}, Json::Form::pretty));
    }
}

/// The clean-up's own readers, as the captures page uses them: shape.json, else delivered.json.
CaptureIndex::TextSource cleanup()
{
    return {[](const Path& folder) { return Cleanup::pastedText(folder); }, [] { return Cleanup::versionKey(); }};
}

// Handles this thread's events between checks, so timers and queued calls can bring about the
// state being waited for. There is no time limit: a condition that never comes true keeps it here.
void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Keeps the fraction of a millisecond, which the searches need.
double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    QTemporaryDir work;
    const Path library = Paths::join(work.path(), "Library");
    const Path cache = Paths::join(work.path(), "cache/captures.json");
    SettingsStore store(Paths::join(work.path(), "settings.json"));
    // Must come before the save folder is set, so that the setting goes into the temporary store
    // and not the user's own.
    SettingsStore::overrideStandard(&store);
    Settings::setSaveDirPath(library);

    std::printf("generating %d captures…\n", count);
    makeLibrary(library, count);

    QElapsedTimer timer;
    {
        // The block ends this index before the next is made. The second one thus shares only the
        // cache path with it, as a new launch would.
        CaptureIndex index(cleanup(), cache);
        timer.start();
        index.start();
        // Being loaded is not enough: the time runs until the index is idle too.
        waitFor([&] { return index.loaded() && !index.busy(); });
        std::printf("first scan, no cache:        %8.1f ms  (%lld captures)\n", ms(timer),
                    static_cast<long long>(index.captures().size()));

        timer.restart();
        index.captureFinished();
        // The list is loaded already, so only the end of the work is awaited.
        waitFor([&] { return !index.busy(); });
        std::printf("rescan, cache in memory:     %8.1f ms  (includes the 200 ms debounce)\n", ms(timer));
    }
    {
        CaptureIndex index(cleanup(), cache);
        bool kept = false;
        double keptAt = 0;
        // Set before start() so that the first change is not missed. Only that one is timed; later
        // calls leave the figure alone.
        index.onChange = [&] {
            if (!kept) {
                kept = true;
                keptAt = ms(timer);
            }
        };
        // The callback reads this same timer, so both printed figures count from here.
        timer.restart();
        index.start();
        waitFor([&] { return index.loaded() && !index.busy(); });
        // Read before printing, so the output is not in the figure.
        const double scanned = ms(timer);
        std::printf("launch with the cache file:  %8.1f ms to the kept list, %.1f ms to the end of the rescan\n",
                    keptAt, scanned);

        // The queries differ from the vocabulary in case or accents, as "CAFÉ" from "café" and
        // "zoe" from "Zoë", and go from one word to three. The last word is in no generated text.
        const QStringList queries[] = {{"CAFÉ"}, {"zoe", "merge"}, {"ångström", "crash", "trace"}, {"nothing"}};
        for (const QStringList& query : queries) {
            std::vector<double> runs;
            qsizetype found = 0;
            for (int run = 0; run < 15; ++run) {
                timer.restart();
                // The query is folded again in every run, since a real search pays for that as
                // well.
                QStringList folded;
                for (const QString& word : query)
                    folded << CaptureIndex::Capture::fold(word);
                // Counts over all captures without stopping at a match, so every query walks the
                // whole list.
                found = std::count_if(index.captures().begin(), index.captures().end(),
                                      [&](const CaptureIndex::Capture& c) { return c.contains(folded); });
                runs.push_back(ms(timer));
            }
            // With 15 runs, index 7 is the exact middle; the last is the worst.
            std::sort(runs.begin(), runs.end());
            std::printf("search %-26s %8.2f ms median, %.2f ms worst  (%lld found)\n",
                        qPrintable('"' + query.join(' ') + '"'), runs[runs.size() / 2], runs.back(),
                        static_cast<long long>(found));
        }
    }
    // The override holds the address of a local store, so it is taken back before that store is
    // destroyed.
    SettingsStore::overrideStandard(nullptr);
    // Called while the temporary folder still exists, as that is removed only when main returns.
    SerialQueue::stopAll();
    return 0;
}
