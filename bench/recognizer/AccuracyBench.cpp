// Word errors of the recogniser's three roads on public human speech of three speakers (the LibriVox, card
// and command recordings of pocketsphinx-testdata), after an English text normaliser, with the stream's start
// shifted by faint noise so that every window boundary moves:
//
//  - live: the stream at the pace of a microphone, finished when it ends, as a take; with the time from the
//    release to the words;
//  - file: the same stream transcribed as a file, window after window;
//  - whole: the stream read in one pass after the release, the time of that read beside it.
//
// With --hesitation S, each recording has S seconds of digital silence put in mid-sentence: windows then begin and
// end around it, and some begin in the middle of speech.
//
// Beside the word errors, each road gives the words it wrote twice and those it lost, where they were said: in the
// take's first or last second, near a hesitation, or elsewhere; over every start, and for each.
//
// With --peer PYTHON, Whisper small reads the same streams too, each whole after the release, through
// reference/peer.py in the throwaway environment whose interpreter is given, and is scored the same way.
//
//   tolva-recognizer-accuracy [--model DIR] [--threads N] [--shifts N] [--roads live,file,whole] [--hesitation S]
//                             [--texts] [--peer PYTHON]

#include "recognizer/DeviceTranscriber.h"
#include "recognizer/ModelStore.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/WavFile.h"

#include "EnglishText.h"
#include "Options.h"
#include "SpeechSupport.h"
#include "WordLosses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

constexpr double rate = 16000.0;

struct Clip {
    const char* file;
    const char* said;
};

const Clip recordings[] = {
    {"librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
     "and mister john dashwood had then leisure to consider how much there might be prudently in his power to do "
     "for them"},
    {"cards/001.wav", "ten of clubs"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0880.wav", "he was not an ill disposed young man"},
    {"cards/002.wav", "four queen of clubs"},
    {"goforward.raw", "go forward ten meters"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
     "unless to be rather cold hearted and rather selfish is to be ill disposed"},
    {"cards/003.wav", "seven of clubs"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
     "had he married a more a amiable woman he might have been made still more respectable than he was"},
    {"cards/004.wav", "five five"},
    {"librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "he might even have been made amiable himself"},
    {"cards/005.wav", "eight of spades four of clubs seven of hearts"},
};

std::vector<float> readClip(const QString& path)
{
    if (path.endsWith(QLatin1String(".raw"))) { // 16 kHz, 16-bit, mono
        QFile f(path);
        std::vector<float> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray bytes = f.readAll();
        out.resize(static_cast<std::size_t>(bytes.size() / 2));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[qsizetype(2 * i)]) |
                                               (static_cast<std::uint8_t>(bytes[qsizetype(2 * i + 1)]) << 8)) /
                     32768.0f;
        return out;
    }
    return WavFile::read(path).value_or(std::vector<float>{});
}

std::vector<float> faint(double seconds, std::uint32_t seed)
{
    std::vector<float> n(static_cast<std::size_t>(seconds * rate));
    for (auto& s : n) {
        seed = seed * 1664525u + 1013904223u;
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2e-4f;
    }
    return n;
}

RecognitionResult wait(const std::function<void(std::function<void(RecognitionResult)>)>& start)
{
    std::promise<RecognitionResult> answer;
    start([&](RecognitionResult r) { answer.set_value(std::move(r)); });
    return answer.get_future().get();
}

struct Tally {
    int errors = 0, words = 0;
    double releaseMs = 0, worstReleaseMs = 0;
    int runs = 0;
    english::Losses losses;
    QStringList perStart; ///< words written twice / lost, one start after another
    void add(int e, int w, double ms, const english::Losses& l)
    {
        errors += e;
        words += w;
        releaseMs += ms;
        worstReleaseMs = std::max(worstReleaseMs, ms);
        ++runs;
        losses += l;
        perStart << QStringLiteral("%1/%2").arg(l.twice).arg(l.lost());
    }
    void print(const char* road) const
    {
        std::printf("%-6s WER %5.2f %% (%d errors in %d words); after the release %.0f ms on average, %.0f ms at "
                    "worst\n",
                    road, 100.0 * errors / std::max(words, 1), errors, words, releaseMs / std::max(runs, 1),
                    worstReleaseMs);
        std::printf("       written twice %d, other words added %d; lost %d: %d in the first second, %d in the last, "
                    "%d near a hesitation, %d elsewhere; twice/lost by start %s\n",
                    losses.twice, losses.added, losses.lost(), losses.lostFirst, losses.lostLast,
                    losses.lostNearHesitation, losses.lostElsewhere, qPrintable(perStart.join(QLatin1Char(' '))));
    }
};

/// The peer's words and times for `files`, one per file in order; empty when it could not read them.
std::vector<std::pair<double, QString>> peerRead(const QString& python, int threads, const QStringList& files)
{
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(python,
               QStringList{QStringLiteral(TOLVA_PEER_SCRIPT), QStringLiteral("--threads"), QString::number(threads)} +
                   files);
    std::vector<std::pair<double, QString>> out;
    if (!peer.waitForFinished(-1) || peer.exitCode() != 0)
        return out;
    for (const QString& line : QString::fromUtf8(peer.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            out.emplace_back(line.left(tab).toDouble(), line.mid(tab + 1));
    }
    if (out.size() != static_cast<std::size_t>(files.size()))
        out.clear();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = bench::option(args, QStringLiteral("--model"), ModelStore::defaultFolder());
    const int threads = bench::option(args, QStringLiteral("--threads"), QStringLiteral("2")).toInt();
    const int shifts = std::max(1, bench::option(args, QStringLiteral("--shifts"), QStringLiteral("5")).toInt());
    const double hesitation = bench::option(args, QStringLiteral("--hesitation"), QStringLiteral("0")).toDouble();
    const QString roads = bench::option(args, QStringLiteral("--roads"), QStringLiteral("live,file,whole"));
    const QString peer = bench::option(args, QStringLiteral("--peer"));
    const bool texts = bench::flag(args, QStringLiteral("--texts"));

    // The clips one after the other with half a second of faint noise between them; each is read alone first, to
    // know when its words were said. With a hesitation, each has one mid-sentence.
    DeviceTranscriber engine({folder, {}, threads, {}});
    if (auto loaded = engine.load(); !loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
        return 1;
    }
    std::vector<float> speech;
    QString said;
    std::vector<english::TimedWord> saidWhen;
    std::vector<english::Hesitation> hesitations;
    for (const auto& clip : recordings) {
        auto samples = readClip(QStringLiteral("/usr/share/pocketsphinx/test/data/") + QLatin1String(clip.file));
        if (samples.empty()) {
            std::fprintf(stderr, "cannot read %s\n", clip.file);
            return 1;
        }
        const auto heard =
            wait([&](auto done) { engine.transcribeSamples(samples, QStringLiteral("en_US"), {}, done); });
        if (!heard) {
            std::fprintf(stderr, "%s: %s\n", clip.file, qPrintable(heard.error().message));
            return 1;
        }
        const double at = speech.size() / rate;
        double cut = 1e9;
        if (hesitation > 0.0) {
            cut = speechtest::hesitationPoint(samples, heard->words) / rate;
            samples = speechtest::withHesitation(samples, heard->words, hesitation);
            hesitations.push_back({at + cut, at + cut + hesitation});
        }
        for (auto w : english::whenSaid(QLatin1String(clip.said), heard->words)) {
            const double later = w.start >= cut ? hesitation : 0.0;
            w.start += at + later;
            w.end += at + later;
            saidWhen.push_back(std::move(w));
        }
        speech.insert(speech.end(), samples.begin(), samples.end());
        const auto gap = faint(0.5, static_cast<std::uint32_t>(speech.size()));
        speech.insert(speech.end(), gap.begin(), gap.end());
        said += QLatin1String(clip.said) + QLatin1Char(' ');
    }
    const int saidWords = static_cast<int>(english::words(said).size());
    std::printf("%zu clips, %.1f s, %d words; %d starts from 0 to 2.6 s; %d threads", std::size(recordings),
                speech.size() / rate, saidWords, shifts, threads);
    if (hesitation > 0.0)
        std::printf("; a hesitation of %.1f s in each clip", hesitation);
    std::printf("\n");

    std::unique_ptr<SpeechModel> whole;
    if (roads.contains(QLatin1String("whole"))) {
        auto loaded = SpeechModel::load(folder, {threads});
        if (!loaded) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
            return 1;
        }
        whole = std::move(*loaded);
    }
    // A first read, so that the one-off work of the first shapes is not counted below.
    (void)wait([&](auto done) { engine.transcribeSamples(faint(3.0, 7), QStringLiteral("en_US"), {}, done); });

    Tally live, file, once, peerTally;
    QTemporaryDir peerFolder;
    QStringList peerFiles;
    std::vector<double> peerShifts;
    auto score = [&](Tally& tally, const char* road, double shift, const RecognitionResult& r, double ms) {
        auto when = saidWhen;
        for (auto& w : when)
            w.start += shift, w.end += shift;
        auto pauses = hesitations;
        for (auto& h : pauses)
            h.start += shift, h.end += shift;
        if (!r) {
            std::fprintf(stderr, "%s: %s\n", road, qPrintable(r.error().message));
            tally.add(saidWords, saidWords, ms, english::losses(when, {}, pauses));
            return;
        }
        const int e = english::errors(said, r->text);
        const auto l = english::losses(when, r->words, pauses);
        tally.add(e, saidWords, ms, l);
        if (texts)
            std::printf("  %-5s +%.2f s, %d errors (%d twice, %d lost: %s), %.0f ms: %s\n", road, shift, e, l.twice,
                        l.lost(), qPrintable(l.which.join(QLatin1Char(' '))), ms, qPrintable(r->text));
    };
    for (int k = 0; k < shifts; ++k) {
        const double shift = shifts > 1 ? 2.6 * k / (shifts - 1) : 0.0;
        std::vector<float> stream = faint(shift, 99u + static_cast<std::uint32_t>(k));
        stream.insert(stream.end(), speech.begin(), speech.end());
        if (!peer.isEmpty()) {
            peerFiles << QDir(peerFolder.path()).filePath(QStringLiteral("start-%1.wav").arg(k));
            peerShifts.push_back(shift);
            if (!speechtest::writeWave(peerFiles.back(), stream)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(peerFiles.back()));
                return 1;
            }
        }

        if (roads.contains(QLatin1String("live"))) {
            std::promise<RecognitionResult> answer;
            auto s = engine.live(QStringLiteral("en_US"), {});
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t at = 0; at < stream.size(); at += 320) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(at * 1000000 / 16000));
                s->append(std::span<const float>(stream).subspan(at, std::min<std::size_t>(320, stream.size() - at)),
                          at / rate);
            }
            QElapsedTimer clock;
            clock.start();
            s->finish([&](RecognitionResult r) { answer.set_value(std::move(r)); });
            const auto r = answer.get_future().get();
            score(live, "live", shift, r, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        if (roads.contains(QLatin1String("file"))) {
            QElapsedTimer clock;
            clock.start();
            const auto r =
                wait([&](auto done) { engine.transcribeSamples(stream, QStringLiteral("en_US"), {}, done); });
            score(file, "file", shift, r, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        if (whole) {
            std::vector<float> padded = faint(0.25, 5);
            padded.insert(padded.end(), stream.begin(), stream.end());
            const auto tail = faint(0.25, 6);
            padded.insert(padded.end(), tail.begin(), tail.end());
            QElapsedTimer clock;
            clock.start();
            const auto words = whole->read(padded, {});
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            Recognition r;
            if (words) {
                QStringList t;
                for (const auto& w : *words) {
                    t << w.text;
                    r.words.push_back({w.start - 0.25, w.end - 0.25, w.text});
                }
                r.text = t.join(QLatin1Char(' '));
            }
            score(once, "whole", shift, words ? RecognitionResult(r) : RecognitionResult(failure(words.error())), ms);
        }
    }
    if (!peer.isEmpty()) {
        const auto read = peerRead(peer, threads, peerFiles);
        if (read.empty()) {
            std::fprintf(stderr, "the peer read nothing\n");
            return 1;
        }
        for (std::size_t k = 0; k < read.size(); ++k) {
            Recognition r;
            r.text = read[k].second;
            score(peerTally, "peer", peerShifts[k], r, read[k].first * 1000);
        }
    }
    if (roads.contains(QLatin1String("live")))
        live.print("live");
    if (roads.contains(QLatin1String("file")))
        file.print("file");
    if (whole)
        once.print("whole");
    if (!peer.isEmpty())
        peerTally.print("peer");
    return 0;
}
