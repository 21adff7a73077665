// Where the recogniser's memory goes: the private memory of the process (the pages no other process shares,
// `Private_Clean + Private_Dirty` of every mapping in /proc/PID/smaps), by what each mapping holds, at each stage
// of loading the model and reading with it, with the heap's own account beside it.
//
//   tolva-recognizer-memory [--model DIR] [--threads N]
//   tolva-recognizer-memory --pid PID [--model DIR]
//
// The first form loads the model and reads speech with it, stage by stage, and times each reading. The second
// gives the same breakdown of another process once, such as the running program after a take.

#include "recognizer/ModelStore.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/VoiceDetector.h"
#include "recognizer/WavFile.h"

#include "Options.h"
#include "WordErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <array>
#include <cstdio>
#include <random>

#include <malloc.h>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

constexpr int rate = 16000;

/// What a mapping holds, by its path and, for anonymous memory, its place.
enum Kind { heap, threadHeaps, anonymous, weights, runtime, toolkit, otherFiles, kinds };
constexpr std::array<const char*, kinds> kindNames{"main heap",   "threads' heaps",    "other anonymous",
                                                   "model files", "runtime libraries", "Qt libraries",
                                                   "other files"};

// The allocator gives a thread that finds the main heap busy a heap of its own (an arena): anonymous memory reserved
// 64 MiB at a time and aligned to that size. Large blocks of their own are mapped apart and fall under "other".
constexpr quint64 threadHeapAlignment = 64ULL << 20;

Kind kindOf(const QByteArray& path, quint64 start, const QByteArray& modelFolder)
{
    if (path == "[heap]")
        return heap;
    if (path.isEmpty())
        return start % threadHeapAlignment == 0 ? threadHeaps : anonymous;
    if (path.startsWith('['))
        return anonymous;
    if (!modelFolder.isEmpty() && path.startsWith(modelFolder))
        return weights;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.startsWith("libopenvino") || name.startsWith("libtbb") || name.startsWith("libhwloc"))
        return runtime;
    if (name.startsWith("libQt6"))
        return toolkit;
    return otherFiles;
}

struct Breakdown {
    std::array<double, kinds> mb{};
    double largestAnonymous = 0; ///< the largest anonymous mapping, MB
    int threadHeapCount = 0;
    /// The libraries' pages in memory, whether or not another process maps them too: their pages count as private
    /// only while no other process has the same library mapped, so that the private figure moves with what else runs.
    double librariesResident = 0;
    [[nodiscard]] double total() const
    {
        double t = 0;
        for (const double v : mb)
            t += v;
        return t;
    }
};

Breakdown breakdown(const QString& pid, const QByteArray& modelFolder)
{
    Breakdown b;
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return b;
    Kind kind = heap;
    double mappingPrivate = 0;
    const auto close = [&] {
        b.mb[kind] += mappingPrivate;
        if (kind < weights)
            b.largestAnonymous = std::max(b.largestAnonymous, mappingPrivate);
        mappingPrivate = 0;
    };
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields[0].isEmpty())
            continue;
        // A mapping's header: start-end perms offset device inode [path]; its fields end with a colon.
        if (!fields[0].endsWith(':')) {
            close();
            const quint64 start = fields[0].left(fields[0].indexOf('-')).toULongLong(nullptr, 16);
            kind = kindOf(fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray(), start, modelFolder);
            b.threadHeapCount += kind == threadHeaps ? 1 : 0;
        } else if (fields[0] == "Rss:" && (kind == runtime || kind == toolkit || kind == otherFiles)) {
            b.librariesResident += fields.value(1).toDouble() / 1024.0;
        } else if (fields[0] == "Private_Clean:" || fields[0] == "Private_Dirty:") {
            mappingPrivate += fields.value(1).toDouble() / 1024.0;
        }
    }
    close();
    return b;
}

void print(const char* stage, const Breakdown& b, double ms = -1)
{
    std::printf("%-44s %6.0f MB private:", stage, b.total());
    for (int k = 0; k < kinds; ++k)
        std::printf(" %s %.0f;", kindNames[k], b.mb[k]);
    std::printf(" largest anonymous %.0f; %d threads' heaps; libraries and other files resident %.0f",
                b.largestAnonymous, b.threadHeapCount, b.librariesResident);
    if (ms >= 0)
        std::printf("; read in %.0f ms", ms);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = bench::option(args, QStringLiteral("--model"), ModelStore::defaultFolder());
    const QString pid = bench::option(args, QStringLiteral("--pid"));
    const int threads = bench::option(args, QStringLiteral("--threads"), QStringLiteral("0")).toInt();
    const QByteArray modelFolder = QFile::encodeName(QDir(folder).canonicalPath());
    if (!pid.isEmpty()) {
        print(qPrintable(QStringLiteral("process ") + pid), breakdown(pid, modelFolder));
        return 0;
    }
    const QString self = QString::number(QCoreApplication::applicationPid());
    const auto stage = [&](const char* name, double ms = -1) {
        print(name, breakdown(self, modelFolder), ms);
        const struct mallinfo2 heapInfo = mallinfo2();
        std::printf("%-44s heap: %.0f MB in use, %.0f MB free in the arena, %.0f MB in chunks of their own\n", "",
                    static_cast<double>(heapInfo.uordblks + heapInfo.hblkhd) / 1048576.0,
                    static_cast<double>(heapInfo.fordblks) / 1048576.0,
                    static_cast<double>(heapInfo.hblkhd) / 1048576.0);
    };
    std::printf("threads %d (0: the runtime's choice)\n", threads);
    stage("started");

    QElapsedTimer clock;
    clock.start();
    // As the engine reads a model prepared by an earlier version: brought up to date first.
    if (auto repaired = ModelStore(folder).repair(); !repaired) {
        std::fprintf(stderr, "%s\n", qPrintable(repaired.error().message));
        return 1;
    }
    if (!ModelStore(folder).ready()) {
        std::fprintf(stderr, "no prepared model in %s\n", qPrintable(folder));
        return 1;
    }
    stage("model up to date", static_cast<double>(clock.elapsed()));
    clock.restart();
    auto loaded = SpeechModel::load(folder, {threads});
    if (!loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error().message));
        return 1;
    }
    auto& model = **loaded;
    stage("networks compiled", static_cast<double>(clock.elapsed()));
    auto detector = VoiceDetector::load(VoiceDetector::installedFile());
    if (!detector) {
        std::fprintf(stderr, "%s\n", qPrintable(detector.error().message));
        return 1;
    }
    stage("voice detector loaded");

    std::vector<float> speech;
    for (int round = 0; round < 3; ++round)
        for (const auto& clip : clips::librivoxClips()) {
            const auto s = WavFile::read(clip.file).value_or(std::vector<float>{});
            speech.insert(speech.end(), s.begin(), s.end());
        }
    const auto readFor = [&](double seconds, std::size_t at = 0) {
        const auto n = static_cast<std::size_t>(seconds * rate);
        QElapsedTimer t;
        t.start();
        const auto words = model.read(std::span<const float>(speech).subspan(at, n), {});
        if (!words)
            std::fprintf(stderr, "%s\n", qPrintable(words.error().message));
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    };
    double ms = readFor(3.0);
    stage("first reading, 3 s", ms);
    ms = readFor(3.0, rate);
    stage("again, 3 s", ms);
    VoiceTrack track;
    (*detector)->push(track, std::span<const float>(speech).first(30 * rate));
    stage("voice detector over 30 s");
    ms = readFor(6.3);
    stage("a reading of 6.3 s", ms);
    ms = readFor(6.6);
    stage("a reading of 6.6 s", ms);
    ms = readFor(8.75);
    stage("a full live window, 8.75 s", ms);
    ms = readFor(8.75, rate);
    stage("again, 8.75 s", ms);
    model.releaseIdleMemory();
    stage("idle memory let go");

    // Readings of many lengths, as a long take's windows and the guard's stretches give them.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> length(0.9, 8.75);
    double spent = 0, audio = 0;
    for (int i = 0; i < 60; ++i) {
        const double seconds = i % 3 == 0 ? 8.75 : length(random);
        const auto at = std::uniform_int_distribution<std::size_t>(
            0, speech.size() - static_cast<std::size_t>(8.75 * rate))(random);
        spent += readFor(seconds, at);
        audio += seconds;
    }
    stage("60 readings of 0.9-8.75 s");
    std::printf("%-44s %.1f s of audio in %.1f s: %.1f times real time\n", "", audio, spent / 1000,
                audio / (spent / 1000));
    model.releaseIdleMemory();
    stage("idle memory let go");
    return 0;
}
