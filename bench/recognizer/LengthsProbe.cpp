// Reads windows of the lengths a long live take gives, one after the other, and counts the readings the
// runtime refuses: many lengths of their own, the full window between them, the voice detector between
// readings as in a live stream, and now and then the idle memory let go of as when the recogniser waits.
//
//   tolva-recognizer-lengths-probe [--model DIR] [--threads N] [--readings N] [--release-every N] [--seed N]

#include "recognizer/ModelStore.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/VoiceDetector.h"
#include "recognizer/WavFile.h"

#include "Options.h"
#include "WordErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <random>

using namespace tolva;
using namespace tolva::recognizer;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = bench::option(args, QStringLiteral("--model"), ModelStore::defaultFolder());
    const int threads = bench::option(args, QStringLiteral("--threads"), QStringLiteral("2")).toInt();
    const int readings = bench::option(args, QStringLiteral("--readings"), QStringLiteral("200")).toInt();
    const int releaseEvery = bench::option(args, QStringLiteral("--release-every"), QStringLiteral("0")).toInt();
    const unsigned seed = bench::option(args, QStringLiteral("--seed"), QStringLiteral("1")).toUInt();
    auto model = SpeechModel::load(folder, {threads});
    if (!model) {
        std::fprintf(stderr, "%s\n", qPrintable(model.error().message));
        return 1;
    }
    // The live stream's voice detector runs on the same thread between readings, on pieces of any size.
    auto detector = VoiceDetector::load(VoiceDetector::installedFile());
    if (!detector) {
        std::fprintf(stderr, "%s\n", qPrintable(detector.error().message));
        return 1;
    }
    VoiceTrack track;
    std::vector<float> speech;
    for (int round = 0; round < 4; ++round)
        for (const auto& clip : clips::librivoxClips()) {
            const auto s = WavFile::read(clip.file).value_or(std::vector<float>{});
            speech.insert(speech.end(), s.begin(), s.end());
        }
    constexpr int rate = 16000;
    const auto full = static_cast<std::size_t>(8.5 * rate);
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> length(static_cast<std::size_t>(0.9 * rate), full);
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < readings; ++i) {
        const std::size_t n = i % 3 == 0 ? full : length(random);
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, speech.size() - n)(random);
        const auto words = (*model)->read(std::span<const float>(speech).subspan(at, n), {});
        if (!words) {
            ++refused;
            std::printf("reading %d (%.3f s): %s\n", i, static_cast<double>(n) / rate,
                        qPrintable(words.error().message));
        }
        const std::size_t heard = std::uniform_int_distribution<std::size_t>(100, 20000)(random);
        (*detector)->push(track, std::span<const float>(speech).subspan(at, std::min(heard, n)));
        if (releaseEvery > 0 && (i + 1) % releaseEvery == 0)
            (*model)->releaseIdleMemory();
    }
    std::printf("%d of %d readings refused in %.0f s\n", refused, readings, clock.elapsed() / 1000.0);
    return refused > 0 ? 2 : 0;
}
