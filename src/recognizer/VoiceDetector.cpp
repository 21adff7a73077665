#include "VoiceDetector.h"

#include <openvino/openvino.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tolva::recognizer {

struct VoiceDetector::Network {
    ov::Core core;
    ov::InferRequest request;
};

VoiceDetector::VoiceDetector() = default;
VoiceDetector::~VoiceDetector() = default;

Result<std::unique_ptr<VoiceDetector>> VoiceDetector::load(const QString& onnxFile)
{
    if (!QFileInfo::exists(onnxFile))
        return failure(Error::plain(onnxFile + QStringLiteral(": the voice detector's network is missing")));
    std::unique_ptr<VoiceDetector> detector(new VoiceDetector);
    detector->m_network = std::make_unique<Network>();
    try {
        auto& n = *detector->m_network;
        auto compiled =
            n.core.compile_model(QFile::encodeName(onnxFile).toStdString(), "CPU",
                                 ov::AnyMap{ov::inference_num_threads(1), ov::hint::enable_cpu_pinning(false)});
        n.request = compiled.create_infer_request();
    } catch (const std::exception& e) {
        return failure(
            Error::plain(QStringLiteral("The voice detector does not load: ") + QString::fromUtf8(e.what())));
    }
    return detector;
}

void VoiceDetector::push(VoiceTrack& track, std::span<const float> samples)
{
    track.pending.insert(track.pending.end(), samples.begin(), samples.end());
    const std::size_t frames = track.pending.size() / frameSamples;
    // The runtime prepares, and keeps, a program and its buffers for every number of frames it is given, about
    // a megabyte each; pushes come in every size, so the frames go in pieces of a power of two, at most
    // `largestPiece`, and a handful of sizes serve them all. The state carried between pieces makes the
    // result the same as reading them at once.
    std::size_t read = 0;
    while (read < frames) {
        const std::size_t n = std::bit_floor(std::min(frames - read, largestPiece));
        readFrames(track, std::span<const float>(track.pending).subspan(read * frameSamples, n * frameSamples));
        read += n;
    }
    track.pending.erase(track.pending.begin(),
                        track.pending.begin() + static_cast<std::ptrdiff_t>(read * frameSamples));
}

void VoiceDetector::readFrames(VoiceTrack& track, std::span<const float> samples)
{
    const std::size_t frames = samples.size() / frameSamples;
    constexpr std::size_t row = contextSamples + frameSamples;
    ov::Tensor input(ov::element::f32, {frames, row});
    float* rows = input.data<float>();
    std::array<float, contextSamples> context = track.context;
    for (std::size_t f = 0; f < frames; ++f) {
        float* r = rows + f * row;
        std::copy(context.begin(), context.end(), r);
        const float* frame = samples.data() + f * frameSamples;
        std::copy(frame, frame + frameSamples, r + contextSamples);
        std::copy(frame + frameSamples - contextSamples, frame + frameSamples, context.begin());
    }
    ov::Tensor h(ov::element::f32, {1, 1, 128}, track.h.data());
    ov::Tensor c(ov::element::f32, {1, 1, 128}, track.c.data());
    auto& request = m_network->request;
    request.set_tensor("input", input);
    request.set_tensor("h", h);
    request.set_tensor("c", c);
    request.infer();
    const auto probs = request.get_tensor("speech_probs");
    const float* p = probs.data<const float>();
    track.probabilities.insert(track.probabilities.end(), p, p + std::min<std::size_t>(frames, probs.get_size()));
    std::memcpy(track.h.data(), request.get_tensor("hn").data(), sizeof(float) * 128);
    std::memcpy(track.c.data(), request.get_tensor("cn").data(), sizeof(float) * 128);
    track.context = context;
}

double VoiceDetector::voicedSeconds(const std::vector<float>& probabilities, double start, double end)
{
    if (end <= start)
        return 0.0;
    const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(start / frameSeconds)));
    const auto last =
        std::min(probabilities.size(), static_cast<std::size_t>(std::max(0.0, std::ceil(end / frameSeconds))));
    int voiced = 0;
    for (std::size_t i = first; i < last; ++i)
        voiced += probabilities[i] >= threshold ? 1 : 0;
    return voiced * frameSeconds;
}

void VoiceDetector::trimToVoice(std::vector<SpokenWord>& words, const std::vector<float>& probabilities)
{
    // A lower bar than for voice itself, so that a word's fading last sound is kept.
    constexpr float faint = 0.3f;
    constexpr double shortest = 0.08; // one frame of the model
    for (auto& w : words) {
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(w.start / frameSeconds)));
        const auto last =
            std::min(probabilities.size(), static_cast<std::size_t>(std::max(0.0, std::ceil(w.end / frameSeconds))));
        // The word ends where its voice is followed by a real pause; the next word's first sound
        // may already fall inside its reported end.
        constexpr double pause = 0.2;
        double voiceEnd = -1.0;
        for (std::size_t i = first; i < last; ++i) {
            if (probabilities[i] >= faint)
                voiceEnd = (i + 1) * frameSeconds;
            else if (voiceEnd > 0.0 && (i + 1) * frameSeconds - voiceEnd >= pause)
                break;
        }
        if (voiceEnd > 0.0 && voiceEnd < w.end)
            w.end = std::max(voiceEnd, std::min(w.end, w.start + shortest));
    }
}

void VoiceDetector::dropUnheard(std::vector<SpokenWord>& words, const std::vector<float>& probabilities)
{
    constexpr float faint = 0.3f;
    constexpr double audible = 0.25; // shorter words' times are too rough to say they were not heard
    constexpr double around = 0.1;
    std::erase_if(words, [&](const SpokenWord& w) {
        if (w.end - w.start < audible)
            return false;
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor((w.start - around) / frameSeconds)));
        const auto last = std::min(probabilities.size(),
                                   static_cast<std::size_t>(std::max(0.0, std::ceil((w.end + around) / frameSeconds))));
        if (last < static_cast<std::size_t>(std::ceil((w.end + around) / frameSeconds)))
            return false; // the detector has not heard all of it yet
        return std::none_of(probabilities.begin() + static_cast<std::ptrdiff_t>(std::min(first, last)),
                            probabilities.begin() + static_cast<std::ptrdiff_t>(last),
                            [](float p) { return p >= faint; });
    });
}

QString VoiceDetector::installedFile()
{
    const QString name = QStringLiteral("silero_vad_16k_sequence.onnx");
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QDir bin = QFileInfo(exe).dir();
    for (const auto& candidate : {bin.filePath(QStringLiteral("../share/tolva/") + name),
                                  bin.filePath(QStringLiteral("../../share/tolva/") + name)}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
#ifdef TOLVA_BUILD_VAD_FILE
    return QStringLiteral(TOLVA_BUILD_VAD_FILE);
#else
    return bin.filePath(QStringLiteral("../share/tolva/") + name);
#endif
}

} // namespace tolva::recognizer
