// The encoder's time for readings of the lengths a live take gives, for one prepared model or several side by side
// in one process: each round reads every model in turn, the order turned round from one round to the next, so
// that a change in the machine's load falls on all of them alike. Gives each model's best and median round.
// The models are read as they are found, never brought up to date.
//
//   tolva-recognizer-encoder-speed [--model DIR]... [--threads N] [--rounds N]

#include "recognizer/ModelStore.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/WavFile.h"

#include "Options.h"
#include "WordErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tolva;
using namespace tolva::recognizer;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList folders = bench::options(args, QStringLiteral("--model"));
    if (folders.isEmpty())
        folders << ModelStore::defaultFolder();
    const int threads = bench::option(args, QStringLiteral("--threads"), QStringLiteral("2")).toInt();
    const int rounds = std::max(1, bench::option(args, QStringLiteral("--rounds"), QStringLiteral("4")).toInt());

    std::vector<std::unique_ptr<SpeechModel>> models;
    for (const QString& folder : folders) {
        auto model = SpeechModel::load(folder, {threads});
        if (!model) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(folder), qPrintable(model.error().message));
            return 1;
        }
        models.push_back(std::move(*model));
    }
    std::vector<float> speech;
    for (const auto& clip : clips::librivoxClips()) {
        const auto s = WavFile::read(clip.file).value_or(std::vector<float>{});
        speech.insert(speech.end(), s.begin(), s.end());
    }
    // Short guard stretches, windows read ahead in a pause, and full live windows.
    const std::vector<double> lengths{0.9, 1.6, 2.5, 3.7, 5.2, 6.4, 7.3, 8.75, 8.75};
    if (speech.size() < static_cast<std::size_t>(10 * 16000)) {
        std::fprintf(stderr, "the clips are missing\n");
        return 1;
    }
    const auto readAll = [&](SpeechModel& model) {
        QElapsedTimer clock;
        clock.start();
        std::size_t at = 0;
        for (const double seconds : lengths) {
            const auto n = static_cast<std::size_t>(seconds * 16000);
            if (at + n > speech.size())
                at = 0;
            if (const auto encoded = model.encode(std::span<const float>(speech).subspan(at, n)); !encoded)
                std::fprintf(stderr, "%s\n", qPrintable(encoded.error().message));
            at += n;
        }
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    for (auto& model : models)
        (void)readAll(*model); // the first readings of each length make the runtime's kernels

    std::vector<std::vector<double>> times(models.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < models.size(); ++k) {
            const std::size_t m = round % 2 == 0 ? k : models.size() - 1 - k;
            times[m].push_back(readAll(*models[m]));
        }
        std::printf("round %d:", round + 1);
        for (std::size_t m = 0; m < models.size(); ++m)
            std::printf(" %.0f ms", times[m].back());
        std::printf("\n");
    }
    std::printf("threads %d, %d rounds of %zu readings\n", threads, rounds, lengths.size());
    for (std::size_t m = 0; m < models.size(); ++m) {
        auto t = times[m];
        std::sort(t.begin(), t.end());
        std::printf("%s: best %.0f ms, median %.0f ms\n", qPrintable(folders[static_cast<qsizetype>(m)]), t.front(),
                    t[t.size() / 2]);
    }
    return 0;
}
