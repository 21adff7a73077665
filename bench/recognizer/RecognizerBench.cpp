// Speed and accuracy of the recogniser on the LibriVox clips of pocketsphinx-testdata:
// load time, real-time factor on a given number of threads (2 by default), word error rate of
// whole files and of the live windows, and the process's memory.
//
//   tolva-recognizer-bench [--model DIR] [--threads N]

#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "recognizer/WavFile.h"

#include "WordErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

/// Memory of this process in MB: resident; anonymous (the heap and the networks' working copies);
/// and private, which also counts the model file's pages that only this process has read (the
/// kernel may drop those at any time, since they are clean and come from the file).
struct Memory {
    double resident = 0, anonymous = 0, privately = 0;
};

Memory memory()
{
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    Memory m;
    if (f.open(QIODevice::ReadOnly)) {
        for (const auto& line : f.readAll().split('\n')) {
            const auto parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            const double mb = parts[1].toDouble() / 1024.0;
            if (parts[0] == "Rss:")
                m.resident += mb;
            else if (parts[0] == "Anonymous:")
                m.anonymous += mb;
            else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:")
                m.privately += mb;
        }
    }
    return m;
}

void printMemory(const char* when)
{
    const auto m = memory();
    std::printf("memory %s: %.0f MB resident, %.0f MB anonymous, %.0f MB private\n", when, m.resident, m.anonymous,
                m.privately);
}

RecognitionResult wait(const std::function<void(std::function<void(RecognitionResult)>)>& start)
{
    std::promise<RecognitionResult> answer;
    start([&](RecognitionResult r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString model = ModelStore::defaultFolder();
    int threads = 2;
    const auto args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--model"))
            model = args[i + 1];
        if (args[i] == QLatin1String("--threads"))
            threads = args[i + 1].toInt();
    }

    DeviceTranscriber engine({model, {}, threads, {}});
    QElapsedTimer clock;
    clock.start();
    if (auto loaded = engine.load(); !loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
        return 1;
    }
    const auto loadMs = clock.elapsed();
    std::printf("threads %d\nload %lld ms\n", threads, static_cast<long long>(loadMs));
    printMemory("after load");

    // A first read, so that the one-off work of the first shapes is not counted below.
    wait([&](auto done) {
        engine.transcribeSamples(std::vector<float>(16000 * 3, 0.0f), QStringLiteral("en_US"), {}, done);
    });

    std::vector<float> stream;
    QString reference;
    double audio = 0, spent = 0;
    int errors = 0, words = 0;
    for (const auto& clip : clips::librivoxClips()) {
        auto samples = WavFile::read(clip.file);
        if (!samples) {
            std::fprintf(stderr, "%s\n", qPrintable(samples.error().message));
            return 1;
        }
        stream.insert(stream.end(), samples->begin(), samples->end());
        stream.insert(stream.end(), 8000, 0.0f);
        reference += clip.reference + QLatin1Char(' ');
        const double seconds = samples->size() / 16000.0;
        clock.restart();
        const auto r = wait([&](auto done) { engine.transcribeSamples(*samples, QStringLiteral("en_US"), {}, done); });
        const double took = clock.nsecsElapsed() / 1e9;
        if (!r) {
            std::fprintf(stderr, "%s\n", qPrintable(r.error().message));
            return 1;
        }
        audio += seconds;
        spent += took;
        const int e = clips::wordErrors(clip.reference, r->text);
        errors += e;
        words += static_cast<int>(clips::normalisedWords(clip.reference).size());
        std::printf("  %5.2f s in %4.0f ms, %d errors: %s\n", seconds, took * 1000, e, qPrintable(r->text));
    }
    std::printf("files: %.1f s of audio in %.2f s: %.1f times real time; WER %.1f %% (%d of %d words)\n", audio, spent,
                audio / spent, 100.0 * errors / words, errors, words);

    // The same readings as one live stream, fed as fast as it is taken, then finished.
    const double streamSeconds = stream.size() / 16000.0;
    clock.restart();
    const auto live = wait([&](auto done) {
        static std::unique_ptr<LiveRecognition> s;
        s = engine.live(QStringLiteral("en_US"), {});
        for (std::size_t at = 0; at < stream.size(); at += 320)
            s->append(std::span<const float>(stream).subspan(at, std::min<std::size_t>(320, stream.size() - at)),
                      at / 16000.0);
        s->finish(done);
    });
    const double liveTook = clock.nsecsElapsed() / 1e9;
    if (!live) {
        std::fprintf(stderr, "%s\n", qPrintable(live.error().message));
        return 1;
    }
    const int liveErrors = clips::wordErrors(reference, live->text);
    std::printf("live windows: %.1f s of audio in %.2f s: %.1f times real time; WER %.1f %% (%d of %d words)\n",
                streamSeconds, liveTook, streamSeconds / liveTook, 100.0 * liveErrors / words, liveErrors, words);
    // The same stream at the pace of a microphone: how long the words take after the key comes up,
    // when the speaker paused before it (the window is read ahead) and when the key ends a word.
    for (const double pause : {0.5, 0.0}) {
        const auto length = stream.size() - static_cast<std::size_t>((0.5 - pause) * 16000);
        std::promise<RecognitionResult> answer;
        auto s = engine.live(QStringLiteral("en_US"), {});
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < length; at += 320) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(at * 1000000 / 16000));
            s->append(std::span<const float>(stream).subspan(at, std::min<std::size_t>(320, length - at)),
                      at / 16000.0);
        }
        clock.restart();
        s->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
        const auto r = answer.get_future().get();
        std::printf(
            "live at the microphone's pace, %.1f s of pause before the end: the words %lld ms after it; WER %.1f %%\n",
            pause, static_cast<long long>(clock.elapsed()),
            r ? 100.0 * clips::wordErrors(reference, r->text) / words : 100.0);
    }
    printMemory("after reading");
    return 0;
}
