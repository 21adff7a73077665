#pragma once

#include "dictation/LiveWords.h"

#include <memory>

namespace tolva {

class AudioFiles;
class Transcriber;

/// The controller's words from the resident engine: live while the person talks, and from the closed file.
/// It does not keep the engine alive: once the program lets the engine go at quit, a take has no words from it.
class SpeechWords final : public LiveWords, public FileWords {
public:
    SpeechWords(AudioFiles& files, std::weak_ptr<Transcriber> engine) : m_files(files), m_engine(std::move(engine)) {}

    [[nodiscard]] std::shared_ptr<LiveSession> start(const std::optional<QString>& locale,
                                                     Callbacks callbacks) override;

    [[nodiscard]] QStringList supportedLocales() override;
    [[nodiscard]] QString resolveLocale(const std::optional<QString>& chosen, const QStringList& supported) override;
    [[nodiscard]] Result<Transcript> transcribe(const Path& audio, const QString& locale, CancelToken cancel) override;
    [[nodiscard]] std::optional<double> audioDuration(const Path& audio) override;

private:
    AudioFiles& m_files;
    std::weak_ptr<Transcriber> m_engine;
};

} // namespace tolva
