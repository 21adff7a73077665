// Checks the prepared encoder against the checkpoint's own implementation: its output for a few public
// clips, frame by frame, beside the reference that reference/encode.py wrote once in float. The 8-bit weights
// leave a small difference on every frame; a network built wrongly, such as the attention's two biases
// paired the other way round, leaves a large one on many.
//
//   tolva-recognizer-reference-check [--model DIR] [--reference FILE] [--threads N] [--frames]
//
// Prints each clip's frames, their mean and worst relative difference and cosine, and exits 1 when a clip is
// beyond the tolerance.

#include "recognizer/ModelBuilder.h"
#include "recognizer/ModelStore.h"
#include "recognizer/SpeechModel.h"
#include "recognizer/WavFile.h"

#include "Options.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

constexpr const char* clipFolder = "/usr/share/pocketsphinx/test/data/";
// Measured on these clips: with the 8-bit weights the encoder differs from the float reference by under 2.5 % on
// average and 19 % on its worst frame (the checkpoint's own layers with their weights rounded the same way: 64 %
// on one frame); with the attention's biases the other way round, by 50 to 57 % on average.
constexpr double meanTolerance = 0.05;
constexpr double worstTolerance = 0.8;

struct Reference {
    QString clip;
    int frames = 0;
    int width = 0;
    std::vector<float> values;
};

std::vector<Reference> readReference(const QString& path)
{
    QFile file(path);
    std::vector<Reference> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    quint32 count = 0;
    in >> count;
    for (quint32 c = 0; c < count && in.status() == QDataStream::Ok; ++c) {
        quint32 length = 0, frames = 0, width = 0;
        in >> length;
        QByteArray name(static_cast<qsizetype>(length), '\0');
        in.readRawData(name.data(), static_cast<int>(length));
        in >> frames >> width;
        Reference r{QString::fromUtf8(name), static_cast<int>(frames), static_cast<int>(width), {}};
        r.values.resize(std::size_t(frames) * width);
        for (auto& v : r.values)
            in >> v;
        out.push_back(std::move(r));
    }
    if (in.status() != QDataStream::Ok)
        out.clear();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = bench::option(args, QStringLiteral("--model"), ModelStore::defaultFolder());
    const QString referenceFile =
        bench::option(args, QStringLiteral("--reference"), QStringLiteral(TOLVA_ENCODER_REFERENCE));
    const int threads = bench::option(args, QStringLiteral("--threads"), QStringLiteral("2")).toInt();
    const bool everyFrame = bench::flag(args, QStringLiteral("--frames"));
    const auto references = readReference(referenceFile);
    if (references.empty()) {
        std::fprintf(stderr, "cannot read the reference %s\n", qPrintable(referenceFile));
        return 2;
    }
    auto model = SpeechModel::load(folder, {threads});
    if (!model) {
        std::fprintf(stderr, "%s\n", qPrintable(model.error().message));
        return 2;
    }
    bool within = true;
    for (const auto& ref : references) {
        // A clip is named within the test data's folder, or by its whole path.
        const auto samples = WavFile::read(
            ref.clip.startsWith(QLatin1Char('/')) ? ref.clip : QString::fromLatin1(clipFolder) + ref.clip);
        if (!samples) {
            std::fprintf(stderr, "%s\n", qPrintable(samples.error().message));
            return 2;
        }
        const auto encoded = (*model)->encode(*samples);
        if (!encoded) {
            std::fprintf(stderr, "%s\n", qPrintable(encoded.error().message));
            return 2;
        }
        const int width = ModelBuilder::jointWidth;
        const int frames = static_cast<int>(encoded->size()) / width;
        if (frames != ref.frames || width != ref.width) {
            std::printf("%s: %d frames of %d, the reference has %d of %d\n", qPrintable(ref.clip), frames, width,
                        ref.frames, ref.width);
            within = false;
            continue;
        }
        double sum = 0, worst = 0, lowestCosine = 1;
        for (int f = 0; f < frames; ++f) {
            double diff = 0, norm = 0, ours = 0, dot = 0;
            for (int k = 0; k < width; ++k) {
                const double a = (*encoded)[std::size_t(f) * width + k], b = ref.values[std::size_t(f) * width + k];
                diff += (a - b) * (a - b);
                norm += b * b;
                ours += a * a;
                dot += a * b;
            }
            const double relative = std::sqrt(diff / std::max(norm, 1e-12));
            if (everyFrame)
                std::printf("  frame %3d: %.4f\n", f, relative);
            sum += relative;
            worst = std::max(worst, relative);
            lowestCosine = std::min(lowestCosine, dot / std::sqrt(std::max(norm * ours, 1e-24)));
        }
        const double mean = sum / std::max(frames, 1);
        const bool ok = mean <= meanTolerance && worst <= worstTolerance;
        within = within && ok;
        std::printf("%-58s %3d frames: relative difference %.4f mean, %.4f worst; lowest cosine %.4f  %s\n",
                    qPrintable(ref.clip), frames, mean, worst, lowestCosine, ok ? "ok" : "BEYOND THE TOLERANCE");
    }
    std::printf("%s\n", within ? "the encoder matches the checkpoint" : "the encoder does not match the checkpoint");
    return within ? 0 : 1;
}
