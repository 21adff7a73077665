// The speech layer on the LibriVox clips of pocketsphinx-testdata: word errors of the live path (48 kHz
// buffers, resampled and read in windows) against reading each recording whole, alone, joined and with
// pauses put in mid-sentence; the longest run of words the live path lost; the real-time factor; and the
// time and memory per minute of audio for a take of 1 and of 30 minutes.
//
//   tolva-speech-bench [--model DIR] [--threads N] [--long MINUTES]

#include "SpeechSupport.h"
#include "WordErrors.h"

#include "linux/media/FfmpegAudioFiles.h"
#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "speech/Transcribers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

/// Resident memory of this process in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const auto& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ')[1].toDouble() / 1024.0;
    return 0;
}

/// Watches the resident memory while a piece of work runs and gives its peak.
class PeakMemory {
public:
    PeakMemory()
        : m_thread([this] {
              while (!m_stop) {
                  m_peak = std::max(m_peak.load(), residentMb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          })
    {
    }
    double stop()
    {
        m_stop = true;
        m_thread.join();
        return std::max(m_peak.load(), residentMb());
    }

private:
    std::atomic_bool m_stop = false;
    std::atomic<double> m_peak = 0;
    std::thread m_thread;
};

struct Run {
    QString text;
    double seconds = 0; ///< of work
};

Run whole(Transcriber& engine, std::vector<float> samples)
{
    QElapsedTimer clock;
    clock.start();
    std::promise<RecognitionResult> answer;
    engine.transcribeSamples(std::move(samples), QStringLiteral("en_US"), {},
                             [&](RecognitionResult r) { answer.set_value(std::move(r)); });
    const auto r = answer.get_future().get();
    return {r ? r->text : QString(), clock.nsecsElapsed() / 1e9};
}

/// The live path on 48 kHz samples, fed as fast as it takes them or, `paced`, at the microphone's pace (the time
/// is then what the words took after the audio ended).
Run live(const std::shared_ptr<Transcriber>& engine, const std::vector<float>& at48, bool paced = false)
{
    auto transcript = LiveTranscript::live(engine, QStringLiteral("en_US"));
    if (paced) {
        transcript->start();
        const auto began = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < at48.size(); at += 480) {
            std::this_thread::sleep_until(began + std::chrono::microseconds(at * 1000000 / 48000));
            const auto n = std::min<std::size_t>(480, at48.size() - at);
            transcript->append(
                {double(at) / 48000, std::span<const float>(at48).subspan(at, n), 48000, static_cast<std::int64_t>(n)});
        }
    }
    QElapsedTimer clock;
    clock.start();
    const auto outcome = paced ? transcript->finish(static_cast<std::int64_t>(at48.size()))
                                     .wait(std::chrono::minutes(5))
                                     .value_or(std::nullopt)
                               : speechtest::feedLive(*transcript, at48);
    const double took = clock.nsecsElapsed() / 1e9;
    if (!outcome || !outcome->transcript)
        return {{}, took};
    return {outcome->transcript->text, took};
}

std::vector<float> silence(double seconds) { return std::vector<float>(std::size_t(seconds * 16000), 0.0f); }

void append(std::vector<float>& to, const std::vector<float>& more) { to.insert(to.end(), more.begin(), more.end()); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& otherwise) {
        const auto at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args[at + 1] : otherwise;
    };
    const QString model = option("--model", ModelStore::defaultFolder());
    const int threads = option("--threads", QStringLiteral("2")).toInt();
    const double longMinutes = option("--long", QStringLiteral("30")).toDouble();
    FfmpegAudioFiles files;
    DeviceTranscriber::Config config{model, {}, threads, [&](const Path& p) { return files.readForRecognition(p); }};
    auto engine = std::make_shared<DeviceTranscriber>(config);
    if (auto loaded = engine->load(); !loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
        return 1;
    }
    (void)whole(*engine, silence(3)); // the first shapes' one-off work
    std::printf("threads %d\n", threads);

    struct Clip {
        std::vector<float> samples;
        QString reference;
        std::vector<SpokenWord> words;
    };
    std::vector<Clip> clipList;
    for (const auto& c : clips::librivoxClips()) {
        auto heard = files.readForRecognition(c.file);
        if (!heard)
            return std::fprintf(stderr, "%s\n", qPrintable(heard.error().message)), 1;
        std::promise<RecognitionResult> answer;
        engine->transcribeSamples(heard->samples, QStringLiteral("en_US"), {},
                                  [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        auto r = answer.get_future().get();
        clipList.push_back({std::move(heard->samples), c.reference, r ? r->words : std::vector<SpokenWord>{}});
    }

    // Each condition: the whole recording read at once, and the live path, against the reference.
    // Each recording read whole, alone: what the live path is held to.
    int baseline = 0;
    for (const auto& c : clipList) {
        QStringList texts;
        for (const auto& w : c.words)
            texts << w.text;
        baseline += clips::scored(c.reference, texts.join(QLatin1Char(' '))).errors;
    }
    auto compare = [&](const char* name, const std::vector<std::vector<float>>& takes,
                       const std::vector<QString>& references) {
        int wholeErrors = 0, liveErrors = 0, words = 0, lostRun = 0;
        double audio = 0, liveSeconds = 0, wholeSeconds = 0;
        for (std::size_t i = 0; i < takes.size(); ++i) {
            const Run w = whole(*engine, takes[i]);
            const Run l = live(engine, speechtest::at48k(takes[i]));
            const clips::Scored ws = clips::scored(references[i], w.text), ls = clips::scored(references[i], l.text);
            wholeErrors += ws.errors;
            liveErrors += ls.errors;
            lostRun = std::max(lostRun, ls.lostRun);
            words += int(clips::normalisedWords(references[i]).size());
            audio += takes[i].size() / 16000.0;
            liveSeconds += l.seconds;
            wholeSeconds += w.seconds;
            if (ls.errors != ws.errors)
                std::printf("    live:  %s\n    whole: %s\n", qPrintable(l.text), qPrintable(w.text));
        }
        std::printf("%-20s %5.1f s: WER read whole %4.1f %%, live %4.1f %% (%d of %d words), %+.1f points against "
                    "each recording read whole alone; longest run lost live %d; live %.1fx, whole %.1fx real time\n",
                    name, audio, 100.0 * wholeErrors / words, 100.0 * liveErrors / words, liveErrors, words,
                    100.0 * (liveErrors - baseline) / words, lostRun, audio / liveSeconds, audio / wholeSeconds);
    };

    std::vector<std::vector<float>> alone, joined(1), paused(1);
    std::vector<QString> refs, joinedRef(1), pausedRef(1);
    for (const auto& c : clipList) {
        alone.push_back(c.samples);
        refs.push_back(c.reference);
        append(joined[0], c.samples);
        append(joined[0], silence(0.5));
        joinedRef[0] += c.reference + QLatin1Char(' ');
        // A hesitation of 1.5 s mid-sentence.
        append(paused[0], speechtest::withHesitation(c.samples, c.words, 1.5));
        append(paused[0], silence(0.5));
        pausedRef[0] += c.reference + QLatin1Char(' ');
    }
    compare("alone", alone, refs);
    compare("joined", joined, joinedRef);
    compare("paused mid-sentence", paused, pausedRef);
    for (const auto& [name, take, ref] : {std::tuple{"joined", &joined[0], &joinedRef[0]},
                                          std::tuple{"paused mid-sentence", &paused[0], &pausedRef[0]}}) {
        const Run r = live(engine, speechtest::at48k(*take), true);
        const clips::Scored sc = clips::scored(*ref, r.text);
        const auto words = double(clips::normalisedWords(*ref).size());
        std::printf("%-20s at the microphone's pace: live WER %4.1f %% (%+.1f points), longest run lost %d; the words "
                    "%.0f ms after the audio ended\n",
                    name, 100.0 * sc.errors / words, 100.0 * (sc.errors - baseline) / words, sc.lostRun,
                    r.seconds * 1000);
        if (sc.errors > baseline)
            std::printf("    live:  %s\n", qPrintable(r.text));
    }

    // A take of about 20 s, the key let go 200 ms after its last word: how soon its words are ready then, against
    // transcribing the same audio once the key is up. The median of three.
    {
        std::promise<RecognitionResult> answer;
        engine->transcribeSamples(joined[0], QStringLiteral("en_US"), {},
                                  [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        const auto heard = answer.get_future().get();
        // The last word that ends by 20 s, then 200 ms of quiet.
        double cut = 0;
        for (std::size_t k = 0; heard && k < heard->words.size(); ++k)
            if (heard->words[k].end <= 20.0)
                cut = heard->words[k].end;
        std::vector<float> take(joined[0].begin(), joined[0].begin() + std::ptrdiff_t(cut * 16000));
        append(take, silence(0.2));
        cut += 0.2;
        std::vector<double> lives, files;
        QString liveText, fileText;
        for (int round = 0; round < 3; ++round) {
            const Run l = live(engine, speechtest::at48k(take), true);
            const Run w = whole(*engine, take);
            lives.push_back(l.seconds);
            files.push_back(w.seconds);
            liveText = l.text, fileText = w.text;
        }
        std::sort(lives.begin(), lives.end());
        std::sort(files.begin(), files.end());
        std::printf(
            "%.1f s take let go 200 ms after its last word: words %.0f ms after the key came up (%.0f to %.0f), "
            "the file read then %.0f ms: %.1f times sooner; live differs from the file by %d words\n",
            cut, lives[1] * 1000, lives.front() * 1000, lives.back() * 1000, files[1] * 1000, files[1] / lives[1],
            clips::scored(fileText, liveText).errors);
        if (clips::scored(fileText, liveText).errors > 0)
            std::printf("    live:  %s\n    file:  %s\n", qPrintable(liveText), qPrintable(fileText));
        std::fflush(stdout);
    }

    // Long takes, made by repeating the joined clips: the live path, then the whole file.
    for (const double minutes : {1.0, longMinutes}) {
        if (minutes <= 0)
            continue;
        std::vector<float> take;
        QString reference;
        while (take.size() < std::size_t(minutes * 60 * 16000)) {
            append(take, joined[0]);
            reference += joinedRef[0];
        }
        const double audioMinutes = take.size() / 16000.0 / 60.0;
        for (const bool isLive : {true, false}) {
            // The audio handed over is the caller's, made before the engine's memory is counted.
            const auto at48 = isLive ? speechtest::at48k(take) : std::vector<float>{};
            auto samples = isLive ? std::vector<float>{} : take;
            const double before = residentMb();
            PeakMemory peak;
            const Run r = isLive ? live(engine, at48) : whole(*engine, std::move(samples));
            const double top = peak.stop();
            const clips::Scored s = clips::scored(reference, r.text);
            std::printf("%4.1f min %-5s: %.2f s of work per minute of audio (%.1fx real time), %.1f MB more at the "
                        "peak per minute (%.0f MB in all); WER %.1f %%, longest run lost %d\n",
                        audioMinutes, isLive ? "live" : "whole", r.seconds / audioMinutes,
                        audioMinutes * 60 / r.seconds, (top - before) / audioMinutes, top - before,
                        100.0 * s.errors / clips::normalisedWords(reference).size(), s.lostRun);
            std::fflush(stdout);
        }
    }
    return 0;
}
