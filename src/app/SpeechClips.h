#pragma once

#include "hearing/ClipTranscriber.h"

#include <memory>

namespace tolva {

class Transcriber;

/// The hearing test's ears: the resident speech engine, without keeping it alive, so that clips heard after
/// the program let it go at quit are simply not heard.
class SpeechClips final : public ClipTranscriber {
public:
    explicit SpeechClips(std::weak_ptr<Transcriber> engine) : m_engine(std::move(engine)) {}

    [[nodiscard]] QString engineName() const override;
    [[nodiscard]] QStringList supportedLocales() const override;
    [[nodiscard]] std::optional<QString> transcribe(const Path& clip, const QString& locale) override;

private:
    std::weak_ptr<Transcriber> m_engine;
};

} // namespace tolva
