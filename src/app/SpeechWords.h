#pragma once

#include "dictation/LiveWords.h"

namespace tolva {

class AudioFiles;

/// The controller's words from the resident engine: live while the person talks, and from the closed file.
/// Each call asks for the engine anew, so a take started before the engine is set simply has no live words.
class SpeechWords final : public LiveWords, public FileWords {
public:
    explicit SpeechWords(AudioFiles& files) : m_files(files) {}

    [[nodiscard]] std::shared_ptr<LiveSession> start(const std::optional<QString>& locale,
                                                     Callbacks callbacks) override;

    [[nodiscard]] QStringList supportedLocales() override;
    [[nodiscard]] QString resolveLocale(const std::optional<QString>& chosen, const QStringList& supported) override;
    [[nodiscard]] Result<Transcript> transcribe(const Path& audio, const QString& locale, Cancellation cancel) override;
    [[nodiscard]] std::optional<double> audioDuration(const Path& audio) override;

private:
    AudioFiles& m_files;
};

} // namespace tolva
