// How long the capture audio files take per minute of sound: writing as a take records, reading the length,
// reading for recognition, and joining two halves.

#include "linux/media/FfmpegAudioFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

using namespace tolva;

// Length in seconds of the shared sound. The halves in the join benchmark are cut from it too, so
// all four results are for one minute in total.
constexpr double minute = 60.0;

/// Speech-like sound: a tone that wanders in pitch and loudness.
std::vector<float> sound(double seconds)
{
    // The fraction of a sample is dropped in the cast, so a length that is no whole number of
    // samples comes out slightly short.
    std::vector<float> samples(size_t(seconds * AudioFiles::writerRate));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / AudioFiles::writerRate;
        // The phase is summed step by step because the pitch changes all the time, between 120 and
        // 240 Hz. Computing it as pitch times t would make the tone jump about as t grows.
        phase += 2 * std::numbers::pi * (180 + 60 * std::sin(t * 3)) / AudioFiles::writerRate;
        // The loudness factor runs from 0.2 to 1.0, so peaks lie between 0.06 and 0.3, well inside
        // the range of -1 to 1.
        samples[i] = float(0.3 * std::sin(phase) * (0.6 + 0.4 * std::sin(t * 7)));
    }
    return samples;
}

Path write(AudioFiles& files, const Path& path, const std::vector<float>& samples)
{
    // Each call starts with no file at the path, so repeated iterations do the same work.
    QFile::remove(path);
    auto writer = files.createWriter(path);
    // Blocks of 480 samples stand for a take that arrives bit by bit. The last block may be
    // shorter: 1000 samples go in as 480, 480 and 40.
    for (size_t at = 0; at < samples.size(); at += 480)
        (void)(*writer)->append(
            std::span<const float>(samples.data() + at, std::min<size_t>(480, samples.size() - at)));
    (void)(*writer)->finish();
    return path;
}

struct Fixture {
    // Declared first, so it is destroyed last and the folder outlives the other members.
    QTemporaryDir dir;
    FfmpegAudioFiles files;
    std::vector<float> samples = sound(minute);
    Path file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

Fixture& fixture()
{
    // Built at the first call and then shared by all four benchmarks, so the sound is generated
    // once.
    static Fixture f;
    return f;
}

void BM_WriteOneMinute(benchmark::State& state)
{
    for (auto _ : state)
        write(fixture().files, fixture().file("write.m4a"), fixture().samples);
}

void BM_InfoOfOneMinute(benchmark::State& state)
{
    // Written before the loop, so the time is that of reading the length alone.
    const Path path = write(fixture().files, fixture().file("info.m4a"), fixture().samples);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().files.info(path));
}

void BM_ReadOneMinuteForRecognition(benchmark::State& state)
{
    const Path path = write(fixture().files, fixture().file("read.m4a"), fixture().samples);
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture().files.readForRecognition(path));
}

void BM_JoinTwoHalfMinutes(benchmark::State& state)
{
    // The first 30 seconds. Both files get these same samples, which is enough for a join back to
    // one minute.
    const std::vector<float> half(fixture().samples.begin(), fixture().samples.begin() + fixture().samples.size() / 2);
    const Path one = write(fixture().files, fixture().file("audio-1.m4a"), half);
    const Path two = write(fixture().files, fixture().file("audio-2.m4a"), half);
    for (auto _ : state) {
        // The former result is removed inside the loop, so this small cost is part of each timed
        // join.
        QFile::remove(fixture().file("joined.m4a"));
        benchmark::DoNotOptimize(fixture().files.join({one, two}, fixture().file("joined.m4a")));
    }
}

BENCHMARK(BM_WriteOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoOfOneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneMinuteForRecognition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinTwoHalfMinutes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
