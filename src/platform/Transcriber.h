#pragma once

// What Tolva needs of speech recognition, in its own words. One engine serves the whole program:
// it reads whole files and follows live audio, and its model may have to be fetched first.
// Callbacks arrive on the engine's own worker thread; callers move their work where it belongs.

#include "base/CancelToken.h"
#include "base/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tolva {

/// One recognised word; times in seconds from the first sample of the audio it came from.
struct SpokenWord {
    double start = 0.0;
    double end = 0.0;
    QString text; ///< with its case and its punctuation, as the engine wrote it

    friend bool operator==(const SpokenWord&, const SpokenWord&) = default;
};

/// A stretch of words that the engine took for one sentence.
struct SpokenSegment {
    double start = 0.0;
    double end = 0.0;
    QString text;

    friend bool operator==(const SpokenSegment&, const SpokenSegment&) = default;
};

/// What was heard in one file or one live stream.
struct Recognition {
    QString text; ///< the segments' texts joined by one space
    std::vector<SpokenSegment> segments;
    std::vector<SpokenWord> words;
    double duration = 0.0; ///< seconds of audio read
    QString locale;        ///< the locale it was read in, such as "en_US"
};

/// Errors of the speech interface carry this domain and one of these codes; the message is one
/// sentence that may be shown or stamped.
inline const QString transcriberDomain = QStringLiteral("Transcriber");
enum class TranscriberCode : int { modelMissing = 1, unsupportedLocale, audio, cancelled, engine };

[[nodiscard]] inline Error transcriberError(TranscriberCode code, QString message)
{
    return {transcriberDomain, static_cast<int>(code), std::move(message)};
}

[[nodiscard]] inline bool isTranscriberError(const Error& error, TranscriberCode code)
{
    return error.is(transcriberDomain, static_cast<int>(code));
}

using RecognitionResult = Result<Recognition>;

/// Where the engine's model stands. Only `ready` transcribes.
enum class SpeechModelState : std::uint8_t { missing, downloading, preparing, ready, failed };

struct SpeechModelProgress {
    SpeechModelState state = SpeechModelState::missing;
    double fraction = 0.0; ///< of the current stage, 0 to 1
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
};

/// One live stream: audio goes in while the user talks, the words come out when it is finished.
class LiveRecognition {
public:
    virtual ~LiveRecognition() = default;

    /// Hands over 16 kHz mono samples whose first sample was taken `time` seconds after the
    /// stream's first one. Never blocks on recognition; call from one thread.
    virtual void append(std::span<const float> samples, double time) = 0;

    /// Ends the stream and reads what is left; `done` receives the words of the whole stream.
    /// A second call is ignored.
    virtual void finish(std::function<void(RecognitionResult)> done) = 0;

    /// Stops the stream without an answer; a pending `finish` then receives `cancelled`.
    virtual void cancel() = 0;

    /// The samples handed over that the engine has not yet taken in to read: this grows only while it is busy
    /// elsewhere, so it tells how far the engine is behind the speaker. Any thread.
    [[nodiscard]] virtual std::int64_t waiting() const = 0;
};

struct LiveCallbacks {
    /// Words that became final while the user talks, in order, each reported once.
    std::function<void(const std::vector<SpokenWord>&)> onFinalWords;
    /// The stream is listening: the seconds it took from `live` (the model's loading included).
    std::function<void(double)> onStarted;
    /// The engine's voice detector heard someone speak, once per stream, well before the first words.
    std::function<void()> onVoice;
};

class Transcriber {
public:
    virtual ~Transcriber() = default;

    /// The engine's name as stamped into transcripts.
    [[nodiscard]] virtual QString engineName() const = 0;

    /// The locale identifiers the engine reads, such as "en_US", in ascending order.
    [[nodiscard]] virtual QStringList supportedLocales() const = 0;

    [[nodiscard]] virtual SpeechModelState modelState() const = 0;

    /// Fetches and prepares the model when it is not ready; `progress` follows the stages and
    /// `done` receives the outcome. Cancelling keeps what was fetched so far for the next try.
    virtual void prepareModel(std::function<void(const SpeechModelProgress&)> progress,
                              std::function<void(Result<void>)> done, CancelToken cancel) = 0;

    /// Reads a whole audio file with the program's audio reader; its errors arrive as they are.
    /// Cancelling stops between windows with `cancelled`.
    virtual void transcribeFile(const QString& path, const QString& locale, CancelToken cancel,
                                std::function<void(RecognitionResult)> done) = 0;

    /// Reads 16 kHz mono samples already in memory, like a file.
    virtual void transcribeSamples(std::vector<float> samples, const QString& locale, CancelToken cancel,
                                   std::function<void(RecognitionResult)> done) = 0;

    /// Starts a live stream in `locale`. Live work goes before file work.
    [[nodiscard]] virtual std::unique_ptr<LiveRecognition> live(const QString& locale, LiveCallbacks callbacks) = 0;
};

} // namespace tolva
