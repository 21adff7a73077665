/*
 * Offers live and file transcription on an engine that is held only weakly. start() locks the
 * engine, wires the callbacks into a LiveTranscript and returns a LiveStretch, which takes the
 * audio buffers and gives one final result. The file calls lock the engine anew each time, while
 * audioDuration() needs no engine.
 */
#include "app/SpeechWords.h"

#include "platform/AudioFiles.h"
#include "platform/Transcriber.h"
#include "speech/LiveTranscript.h"
#include "speech/Transcribers.h"

namespace tolva {
namespace {

class LiveStretch final : public LiveSession {
public:
    explicit LiveStretch(std::shared_ptr<LiveTranscript> live) : m_live(std::move(live)) {}
    // Runs even after finish() or an earlier cancel(), so the transcript must bear being cancelled
    // more than once.
    ~LiveStretch() override { m_live->cancel(); }

    void append(const TakeBuffer& buffer) override
    {
        // The rate is the constant writerRate, not one read from the buffer, so the samples must
        // already be at that rate.
        m_live->append(LiveFeed::Buffer{buffer.time, buffer.samples, AudioFiles::writerRate, buffer.frames});
    }

    Task<std::optional<LiveResult>> finish(int64_t appended) override
    {
        Promise<std::optional<LiveResult>> promise;
        // The continuation holds a copy of the promise and nothing of this object, so it may run
        // when the session is gone.
        m_live->finish(appended).then(inlineExecutor(), [promise](const std::optional<LiveOutcome>& outcome) {
            if (!outcome) {
                promise.resolve(std::nullopt);
                return;
            }
            const LiveVerdict verdict = outcome->verdict();
            LiveResult result;
            // Every kind of verdict but `use` sends the caller to the file, so a kind added later
            // falls back to it too.
            result.verdict =
                verdict.kind == LiveVerdict::Kind::use ? LiveResult::Verdict::use : LiveResult::Verdict::fileInstead;
            result.reason = verdict.reason;
            result.transcript = outcome->transcript;
            result.seconds = outcome->seconds;
            promise.resolve(std::move(result));
        });
        return promise.task();
    }

    void cancel() override { m_live->cancel(); }

private:
    std::shared_ptr<LiveTranscript> m_live;
};

} // namespace

std::shared_ptr<LiveSession> SpeechWords::start(const std::optional<QString>& locale, Callbacks callbacks)
{
    std::shared_ptr<Transcriber> engine = m_engine.lock();
    if (!engine)
        return nullptr;
    std::shared_ptr<LiveTranscript> live = LiveTranscript::live(engine, locale, std::move(callbacks.onStarted));
    if (!live)
        return nullptr;
    if (callbacks.onWords)
        live->setOnWords(std::move(callbacks.onWords));
    if (callbacks.onVoice)
        live->setOnVoice(std::move(callbacks.onVoice));
    if (callbacks.onText)
        live->setOnText(std::move(callbacks.onText));
    // Started last, with the handlers in place: words that came before would have nowhere to go.
    live->start();
    return std::make_shared<LiveStretch>(std::move(live));
}

QStringList SpeechWords::supportedLocales()
{
    std::shared_ptr<Transcriber> engine = m_engine.lock();
    return engine ? engine->supportedLocales() : QStringList{};
}

QString SpeechWords::resolveLocale(const std::optional<QString>& chosen, const QStringList& supported)
{
    return Transcribers::resolveLocale(chosen, supported);
}

Result<Transcript> SpeechWords::transcribe(const Path& audio, const QString& locale, CancelToken cancel)
{
    std::shared_ptr<Transcriber> engine = m_engine.lock();
    if (!engine)
        return failure(TranscriberError::notAvailable());
    return Transcribers::transcribe(*engine, audio, locale, std::move(cancel));
}

std::optional<double> SpeechWords::audioDuration(const Path& audio)
{
    Result<AudioInfo> info = m_files.info(audio);
    if (!info)
        return std::nullopt;
    return info->duration;
}

} // namespace tolva
