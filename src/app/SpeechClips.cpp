/*
 * Answers each call from a speech engine held only weakly: the pointer is locked for the length of
 * one call, and an engine that is gone gives an empty name, no locales or no text.
 */
#include "app/SpeechClips.h"

#include "platform/Transcriber.h"
#include "speech/Transcribers.h"

namespace tolva {

QString SpeechClips::engineName() const
{
    const std::shared_ptr<Transcriber> engine = m_engine.lock();
    return engine ? engine->engineName() : QString();
}

QStringList SpeechClips::supportedLocales() const
{
    const std::shared_ptr<Transcriber> engine = m_engine.lock();
    return engine ? engine->supportedLocales() : QStringList{};
}

std::optional<QString> SpeechClips::transcribe(const Path& clip, const QString& locale)
{
    const std::shared_ptr<Transcriber> engine = m_engine.lock();
    if (!engine)
        return std::nullopt;
    Result<Transcript> heard = Transcribers::transcribe(*engine, clip, locale);
    // The caller cannot tell a failed transcription from a missing engine: the error is dropped
    // here.
    if (!heard)
        return std::nullopt;
    return heard->text;
}

} // namespace tolva
