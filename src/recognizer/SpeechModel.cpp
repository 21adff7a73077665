#include "SpeechModel.h"

#include "MelFeatures.h"
#include "ModelBuilder.h"
#include "ShortenedPauses.h"
#include "TdtDecoder.h"
#include "Vocabulary.h"

#include <openvino/openvino.hpp>

#include "base/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>

namespace tolva::recognizer {

struct SpeechModel::Networks {
    ov::Core core;
    ov::InferRequest encoder;
    ov::InferRequest prediction;
    ov::InferRequest joint;
    Vocabulary vocabulary;
    MelFeatures features;
};

namespace {

/// The prediction and joint networks over one window's encoded frames.
class Scorer final : public TdtScorer {
public:
    Scorer(ov::InferRequest& prediction, ov::InferRequest& joint, const ov::Tensor& encoded)
        : m_prediction(prediction), m_joint(joint), m_encoded(encoded)
    {
        constexpr auto w = static_cast<std::size_t>(ModelBuilder::jointWidth);
        m_frame = ov::Tensor(ov::element::f32, {1, w});
        m_predicted = ov::Tensor(ov::element::f32, {1, w});
        m_h = ov::Tensor(ov::element::f32, {ModelBuilder::layers, w});
        m_c = ov::Tensor(ov::element::f32, {ModelBuilder::layers, w});
        m_token = ov::Tensor(ov::element::i64, {1});
        m_joint.set_tensor("encoded", m_frame);
        m_joint.set_tensor("prediction", m_predicted);
    }

    void reset() override
    {
        std::memset(m_h.data(), 0, m_h.get_byte_size());
        std::memset(m_c.data(), 0, m_c.get_byte_size());
        predict(ModelBuilder::blank);
    }

    std::span<const float> scores(int frame) override
    {
        const auto w = static_cast<std::size_t>(ModelBuilder::jointWidth);
        std::memcpy(m_frame.data<float>(), m_encoded.data<const float>() + static_cast<std::size_t>(frame) * w,
                    w * sizeof(float));
        m_joint.infer();
        const auto out = m_joint.get_tensor("scores");
        return {out.data<const float>(), out.get_size()};
    }

    void feed(int token) override { predict(token); }

private:
    void predict(int token)
    {
        m_token.data<std::int64_t>()[0] = token;
        m_prediction.set_tensor("token", m_token);
        m_prediction.set_tensor("h", m_h);
        m_prediction.set_tensor("c", m_c);
        m_prediction.infer();
        const auto g = m_prediction.get_tensor("prediction");
        std::memcpy(m_predicted.data(), g.data(), m_predicted.get_byte_size());
        const auto h = m_prediction.get_tensor("h_out");
        const auto c = m_prediction.get_tensor("c_out");
        std::memcpy(m_h.data(), h.data(), m_h.get_byte_size());
        std::memcpy(m_c.data(), c.data(), m_c.get_byte_size());
    }

    ov::InferRequest& m_prediction;
    ov::InferRequest& m_joint;
    const ov::Tensor& m_encoded;
    ov::Tensor m_frame, m_predicted, m_h, m_c, m_token;
};

constexpr int shapesKept = 20;

Error refused(std::size_t samples, const std::exception& e)
{
    return Error::plain(QStringLiteral("The speech model could not read %1 s of audio: %2")
                            .arg(QString::number(samples / static_cast<double>(MelFeatures::sampleRate), 'f', 2),
                                 QString::fromUtf8(e.what()).simplified()));
}

// Beneath that cache, the processor's kernel library keeps every kernel it has made, up to 1024, and a reading
// of a new length makes a dozen or more, about a megabyte in all: the memory grew with every new length until
// some sixty had been read. The few hundred most recent are as fast, for the kernels of the lengths in the
// cache above are held by it. The library reads this once, when it first makes a kernel, so it is set before
// any thread starts; a value the user set stands.
[[maybe_unused]] const bool kernelsBounded = ::setenv("ONEDNN_PRIMITIVE_CACHE_CAPACITY", "200", 0) == 0;

} // namespace

SpeechModel::SpeechModel() = default;
SpeechModel::~SpeechModel() = default;

Result<std::unique_ptr<SpeechModel>> SpeechModel::load(const QString& folder, Options options)
{
    std::unique_ptr<SpeechModel> model(new SpeechModel);
    model->m_networks = std::make_unique<Networks>();
    auto& n = *model->m_networks;
    auto vocabulary = Vocabulary::load(Paths::join(folder, QStringLiteral("tokenizer.json")));
    if (!vocabulary)
        return failure(vocabulary.error());
    if (vocabulary->size() != ModelBuilder::tokenCount - 1)
        return failure(Error::plain(QStringLiteral("The model's vocabulary does not fit its networks.")));
    n.vocabulary = std::move(*vocabulary);
    try {
        // The runtime keeps what it prepares for each length of input it has read, up to 5000 of them, some
        // megabytes each; nearly every window has a length of its own, so the memory grew with every take.
        // The few lengths that recur (the full live window above all) stay among the last ones kept.
        ov::AnyMap config{ov::hint::performance_mode(ov::hint::PerformanceMode::LATENCY),
                          ov::hint::enable_cpu_pinning(false),
                          {"CPU_RUNTIME_CACHE_CAPACITY", shapesKept}};
        if (options.threads > 0)
            config.emplace(ov::inference_num_threads(options.threads));
        auto compile = [&](const char* file) {
            const QString network = Paths::join(folder, QString::fromLatin1(file));
            QString weights = network;
            weights.replace(QStringLiteral(".xml"), QStringLiteral(".bin"));
            model->m_weightFiles << QFileInfo(weights).canonicalFilePath();
            return n.core.compile_model(QFile::encodeName(network).toStdString(), "CPU", config).create_infer_request();
        };
        n.encoder = compile(ModelBuilder::encoderFile);
        n.prediction = compile(ModelBuilder::predictionFile);
        n.joint = compile(ModelBuilder::jointFile);
    } catch (const std::exception& e) {
        return failure(Error::plain(QStringLiteral("The speech model does not load: ") + QString::fromUtf8(e.what())));
    }
    return model;
}

const Vocabulary& SpeechModel::vocabulary() const { return m_networks->vocabulary; }

Result<std::vector<SpokenWord>> SpeechModel::read(std::span<const float> samples, const std::vector<bool>& allowed)
{
    // Long stretches of near-silence are read shortened, and the words' times put back on the audio given.
    const ShortenedPauses audio(samples);
    auto encoded = encode(audio.samples(), samples.size());
    if (!encoded)
        return failure(encoded.error());
    const int frames = static_cast<int>(encoded->size() / ModelBuilder::jointWidth);
    if (frames == 0)
        return std::vector<SpokenWord>{};
    auto& n = *m_networks;
    try {
        const ov::Tensor tensor(ov::element::f32, {static_cast<std::size_t>(frames), ModelBuilder::jointWidth},
                                encoded->data());
        Scorer scorer(n.prediction, n.joint, tensor);
        const TdtDecoder decoder(ModelBuilder::blank, {0, 1, 2, 3, 4}, allowed);
        auto words = TdtDecoder::words(decoder.decode(scorer, frames), n.vocabulary, 0.0);
        if (audio.shortened()) {
            std::erase_if(words, [&](const SpokenWord& w) { return audio.inQuiet(w.start, w.end); });
            for (auto& w : words) {
                w.start = audio.originalStart(w.start);
                w.end = std::max(w.start, audio.originalEnd(w.end));
            }
        }
        return words;
    } catch (const std::exception& e) {
        return failure(refused(samples.size(), e));
    }
}

Result<std::vector<float>> SpeechModel::encode(std::span<const float> samples)
{
    return encode(samples, samples.size());
}

Result<std::vector<float>> SpeechModel::encode(std::span<const float> samples, std::size_t heard)
{
    auto& n = *m_networks;
    m_readSinceRelease = true;
    int frames = 0;
    auto features = n.features.compute(samples, &frames);
    if (frames < 2)
        return std::vector<float>{};
    // The runtime reports what it cannot do by throwing; that costs this reading its words, never the program.
    // Every reading sets all the inputs it uses, so nothing of a refused one is left to spoil the next.
    try {
        ov::Tensor input(ov::element::f32, {1, static_cast<std::size_t>(frames), MelFeatures::bands}, features.data());
        n.encoder.set_tensor("features", input);
        n.encoder.infer();
        const ov::Tensor encoded = n.encoder.get_tensor("encoded");
        const float* first = encoded.data<const float>();
        return std::vector<float>(first, first + encoded.get_size());
    } catch (const std::exception& e) {
        return failure(refused(heard, e));
    }
}

void SpeechModel::releaseIdleMemory()
{
    if (!std::exchange(m_readSinceRelease, false))
        return;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // start-end perms offset device inode path
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !m_weightFiles.contains(QFile::decodeName(fields[5])))
            continue;
        // Only a mapping the process cannot write holds nothing but the file's own contents.
        if (fields[1].contains('w'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false, endOk = false;
        const auto start = range.value(0).toULongLong(&startOk, 16);
        const auto end = range.value(1).toULongLong(&endOk, 16);
        if (!startOk || !endOk || end <= start)
            continue;
        // A file's pages are dropped from this process alone; they come back from it when touched again.
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
    // A few milliseconds. Without it, the free pages left by readings of ever new lengths stay resident: some
    // 20 MB more after 90 of them.
    malloc_trim(0);
}

} // namespace tolva::recognizer
