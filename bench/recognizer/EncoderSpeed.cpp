// The encoder's time for readings of the lengths a live take gives, for one prepared model or several side by side
// in one process: each length is read by every model in turn, the order turned round from one reading to the next,
// so that a change in the machine's load falls on all of them alike. Gives each model's best and median round, by the
// clock and by the processor time the process spent, which a busy machine's other work disturbs less. Beside each
// model after the first it gives how its readings compare with the first model's reading of the same audio, read just
// before or after: the median and middle half of those ratios, which a load that changes from round to round leaves
// nearly alone.
// The models are read as they are found, never brought up to date. `--length S`, given once or more, reads those
// lengths (0.5 to 8.75 s) instead. `--whole` times whole readings into words (pauses shortened, features, encoder and
// decoder) instead of the encoder alone, and counts the readings whose words differ from the first model's; after each
// whole reading it reads the encoder alone on the same shortened audio, and gives, by length, the median processor
// time of the whole reading and of what is not the encoder.
//
//   tolva-recognizer-encoder-speed [--model DIR]... [--threads N] [--rounds N] [--length S]... [--whole]

#include "recognizer/ModelStore.h"
#include "recognizer/ShortenedPauses.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/WavFile.h"

#include "Options.h"
#include "WordErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

using namespace tolva;
using namespace tolva::recognizer;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each round as it ends
    const QStringList args = app.arguments();
    QStringList folders = bench::options(args, QStringLiteral("--model"));
    if (folders.isEmpty())
        folders << ModelStore::defaultFolder();
    const int threads = bench::option(args, QStringLiteral("--threads"), QStringLiteral("2")).toInt();
    const int rounds = std::max(1, bench::option(args, QStringLiteral("--rounds"), QStringLiteral("4")).toInt());
    const bool whole = bench::flag(args, QStringLiteral("--whole"));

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
    std::vector<double> lengths{0.9, 1.6, 2.5, 3.7, 5.2, 6.4, 7.3, 8.75, 8.75};
    if (const QStringList given = bench::options(args, QStringLiteral("--length")); !given.isEmpty()) {
        lengths.clear();
        for (const QString& seconds : given)
            lengths.push_back(std::clamp(seconds.toDouble(), 0.5, 8.75));
    }
    if (speech.size() < static_cast<std::size_t>(10 * 16000)) {
        std::fprintf(stderr, "the clips are missing\n");
        return 1;
    }
    struct Time {
        double wall = 0, processor = 0; // ms
        double encoder = 0;             // processor ms of the encoder alone on a whole reading's audio
    };
    const auto processorMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    // One reading of `n` samples from `at`, timed; a whole reading's words go to `heard`.
    const auto readOnce = [&](SpeechModel& model, std::size_t at, std::size_t n, QString& heard) {
        const auto audio = std::span<const float>(speech).subspan(at, n);
        QElapsedTimer clock;
        clock.start();
        const double processor = processorMs();
        QString failed;
        if (whole) {
            if (const auto words = model.read(audio, {}); words) {
                const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e6, spent = processorMs() - processor;
                heard.clear();
                for (const SpokenWord& w : *words)
                    heard += w.text + QLatin1Char(' ');
                const double before = processorMs();
                (void)model.encode(ShortenedPauses(audio).samples());
                return Time{wall, spent, processorMs() - before};
            } else {
                failed = words.error().message;
            }
        } else if (const auto encoded = model.encode(audio); !encoded) {
            failed = encoded.error().message;
        }
        if (!failed.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(failed));
        return Time{static_cast<double>(clock.nsecsElapsed()) / 1e6, processorMs() - processor};
    };
    // A round reads every length with each model in turn before the next length, so that the models meet the
    // same load; the order of the models is turned round at every reading.
    int turn = 0;
    std::vector<std::vector<Time>> readings(models.size()); // every timed reading, in order, by model
    std::vector<int> differing(models.size());              // whole readings whose words are not the first model's
    const auto round = [&] {
        std::vector<Time> sums(models.size());
        std::size_t at = 0;
        for (const double seconds : lengths) {
            const auto n = static_cast<std::size_t>(seconds * 16000);
            if (at + n > speech.size())
                at = 0;
            std::vector<QString> heard(models.size());
            for (std::size_t k = 0; k < models.size(); ++k) {
                const std::size_t m = turn % 2 == 0 ? k : models.size() - 1 - k;
                const Time t = readOnce(*models[m], at, n, heard[m]);
                sums[m].wall += t.wall;
                sums[m].processor += t.processor;
                readings[m].push_back(t);
            }
            for (std::size_t m = 1; m < models.size(); ++m)
                differing[m] += heard[m] != heard[0] ? 1 : 0;
            ++turn;
            at += n;
        }
        return sums;
    };
    (void)round(); // the first readings of each length make the runtime's kernels
    for (auto& r : readings)
        r.clear();
    std::fill(differing.begin(), differing.end(), 0);

    std::vector<std::vector<Time>> times(models.size());
    for (int r = 0; r < rounds; ++r) {
        const auto sums = round();
        for (std::size_t m = 0; m < models.size(); ++m)
            times[m].push_back(sums[m]);
        std::printf("round %d:", r + 1);
        for (std::size_t m = 0; m < models.size(); ++m)
            std::printf(" %.0f ms (processor %.0f ms)", times[m].back().wall, times[m].back().processor);
        std::printf("\n");
    }
    std::printf("threads %d, %d rounds of %zu %s\n", threads, rounds, lengths.size(),
                whole ? "whole readings" : "encoder readings");
    for (std::size_t m = 0; m < models.size(); ++m) {
        std::vector<double> wall, processor;
        for (const Time& t : times[m]) {
            wall.push_back(t.wall);
            processor.push_back(t.processor);
        }
        std::sort(wall.begin(), wall.end());
        std::sort(processor.begin(), processor.end());
        std::printf("%s: best %.0f ms, median %.0f ms; processor time best %.0f ms, median %.0f ms\n",
                    qPrintable(folders[static_cast<qsizetype>(m)]), wall.front(), wall[wall.size() / 2],
                    processor.front(), processor[processor.size() / 2]);
        if (whole) {
            std::printf("  processor ms by length, whole reading / not the encoder:");
            for (std::size_t l = 0; l < lengths.size(); ++l) {
                std::vector<double> all, rest;
                for (std::size_t i = l; i < readings[m].size(); i += lengths.size()) {
                    all.push_back(readings[m][i].processor);
                    rest.push_back(readings[m][i].processor - readings[m][i].encoder);
                }
                std::sort(all.begin(), all.end());
                std::sort(rest.begin(), rest.end());
                std::printf(" %.2f s %.0f / %.0f;", lengths[l], all[all.size() / 2], rest[rest.size() / 2]);
            }
            std::printf("\n");
        }
        if (m == 0)
            continue;
        if (whole)
            std::printf("  readings whose words differ from the first's: %d\n", differing[m]);
        // The quartiles of this model's time over the first one's, reading by reading: of every length, or of one.
        const auto ratios = [&](double Time::*of, std::optional<std::size_t> length = {}) {
            std::vector<double> r;
            for (std::size_t i = 0; i < readings[m].size(); ++i)
                if (!length || i % lengths.size() == *length)
                    r.push_back(readings[m][i].*of / readings[0][i].*of);
            std::sort(r.begin(), r.end());
            return std::array<double, 3>{r[r.size() / 4], r[r.size() / 2], r[r.size() * 3 / 4]};
        };
        const auto wallRatio = ratios(&Time::wall), processorRatio = ratios(&Time::processor);
        std::printf(
            "  against the first, reading by reading (%zu): %.3f (%.3f-%.3f); processor time %.3f (%.3f-%.3f)\n",
            readings[m].size(), wallRatio[1], wallRatio[0], wallRatio[2], processorRatio[1], processorRatio[0],
            processorRatio[2]);
        std::printf("  processor time against the first, by length:");
        for (std::size_t l = 0; l < lengths.size(); ++l)
            std::printf(" %.2f s %.3f;", lengths[l], ratios(&Time::processor, l)[1]);
        std::printf("\n");
    }
    return 0;
}
