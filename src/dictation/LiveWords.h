#pragma once

#include "base/Task.h"
#include "dictation/CaptureAudio.h"
#include "platform/Transcriber.h"
#include "records/Transcript.h"

#include <QStringList>

namespace tolva {

/// What the live transcription says once its audio ended: whether its words may stand for the file's.
struct LiveResult {
    enum class Verdict { use, fileInstead };
    Verdict verdict = Verdict::fileInstead;
    QString reason; ///< why not, for `fileInstead`
    std::optional<Transcript> transcript;
    double seconds = 0; ///< how long after the end of the audio the outcome was ready
};

/// The live transcription of one stretch.
class LiveSession {
public:
    virtual ~LiveSession() = default;
    virtual void append(const TakeBuffer& buffer) = 0;
    /// The audio ended after `appended` frames; the outcome follows (none when cancelled).
    [[nodiscard]] virtual Task<std::optional<LiveResult>> finish(int64_t appended) = 0;
    virtual void cancel() = 0;
};

/// Transcription while the person talks. Callbacks arrive on the engine's thread.
class LiveWords {
public:
    virtual ~LiveWords() = default;
    struct Callbacks {
        std::function<void(double setupSeconds)> onStarted;
        std::function<void()> onWords;
        /// The engine heard someone speak, before any words; at most once.
        std::function<void()> onVoice;
        std::function<void(const QString& text, const QString& locale)> onText;
    };
    /// A started live transcription, or none when the engine cannot follow live audio now.
    [[nodiscard]] virtual std::shared_ptr<LiveSession> start(const std::optional<QString>& locale,
                                                             Callbacks callbacks) = 0;
};

/// Transcription of a closed audio file. Blocking; called off the main thread, possibly from several threads at once.
class FileWords {
public:
    virtual ~FileWords() = default;
    static constexpr int noAudioTrack = 2; ///< the error code when the file has nothing to hear

    [[nodiscard]] virtual QStringList supportedLocales() = 0;
    [[nodiscard]] virtual QString resolveLocale(const std::optional<QString>& chosen, const QStringList& supported) = 0;
    /// Blocking; `cancel` stops it between windows, with an error.
    [[nodiscard]] virtual Result<Transcript> transcribe(const Path& audio, const QString& locale,
                                                        CancelToken cancel) = 0;
    /// The seconds of audio in the file, none when it cannot be read.
    [[nodiscard]] virtual std::optional<double> audioDuration(const Path& audio) = 0;
};

} // namespace tolva
