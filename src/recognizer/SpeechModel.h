#pragma once

#include "platform/Transcriber.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace tolva::recognizer {

class Vocabulary;

/// The prepared model, compiled and resident: reads one window of audio into words.
/// One reader at a time; the engine's one worker owns it.
class SpeechModel {
public:
    struct Options {
        int threads = 0; ///< 0 lets OpenVINO choose
    };

    /// Loads the networks and the vocabulary from a prepared folder.
    [[nodiscard]] static Result<std::unique_ptr<SpeechModel>> load(const QString& folder, Options options);
    ~SpeechModel();

    [[nodiscard]] const Vocabulary& vocabulary() const;

    /// The words of `samples` (16 kHz mono), times in seconds from their first sample. `allowed`
    /// rules out tokens (empty: none). Audio too short for two feature frames has no words. Fails when the
    /// runtime refuses the reading; the model stays usable for the next one.
    [[nodiscard]] Result<std::vector<SpokenWord>> read(std::span<const float> samples,
                                                       const std::vector<bool>& allowed);

    /// The encoder's output for `samples`: rows of `ModelBuilder::jointWidth` values, one per 80 ms.
    [[nodiscard]] Result<std::vector<float>> encode(std::span<const float> samples);

    /// Lets go of what reading left resident and no longer needs: for when the model has nothing to read
    /// for a while. The networks read their weights from the files once, into copies laid out for this
    /// processor, and after that touch only a few megabytes of the files; the rest of the files' pages would
    /// stay resident, a second copy of the weights, until the kernel needs the memory. Pages still needed
    /// come back from the file when they are next read. And the runtime's buffers for inputs of ever new
    /// lengths, made and dropped, leave free pages scattered through the heap, which go back to the system.
    void releaseIdleMemory();

private:
    SpeechModel();
    /// `encode`, for audio that stands for `heard` samples, which a refusal names.
    [[nodiscard]] Result<std::vector<float>> encode(std::span<const float> samples, std::size_t heard);
    struct Networks;
    std::unique_ptr<Networks> m_networks;
    QStringList m_weightFiles; ///< the networks' weight files, by their real paths
    bool m_readSinceRelease = false;
};

} // namespace tolva::recognizer
