#pragma once

#include "base/Task.h"
#include "platform/Transcriber.h"
#include "records/Transcript.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tolva {

/// The bridge from the capture thread to the engine: it checks that each buffer follows on from the one
/// before in time and format, brings it to the engine's 16 kHz, and hands it on without waiting. The first
/// problem closes it; everything after is ignored, so the outcome names that one problem.
class LiveFeed {
public:
    /// One buffer as the microphone gave it: mono float samples at `rate`, the first taken at `time` seconds.
    struct Buffer {
        double time = 0.0;
        std::span<const float> samples;
        int rate = 0;
        std::int64_t frames = 0; ///< the frames the buffer holds; `samples` empty means they are in another format
    };

    /// What happened on the capture side.
    struct Notes {
        bool gap = false;           ///< a buffer did not begin where the one before it ended
        bool formatChanged = false; ///< a buffer came at another rate than the first, or not as float samples
        bool behind = false;        ///< `limit` buffers' worth waited for the engine: the next one was dropped
        std::optional<QString> error;
        std::int64_t received = 0; ///< frames of every buffer taken in
        friend bool operator==(const Notes&, const Notes&) = default;
    };

    /// What was handed to the engine.
    struct Fed {
        std::int64_t frames = 0; ///< at the microphone's rate
        std::int64_t out = 0;    ///< at the engine's rate
        bool behind = false;     ///< the engine's side could not take a buffer
        std::optional<QString> error;
        friend bool operator==(const Fed&, const Fed&) = default;
    };

    static constexpr double gapTolerance = 0.005; ///< seconds a buffer may start away from where it should
    static constexpr int engineRate = 16000;
    /// The buffers that may wait for the engine before the feed gives up on keeping pace.
    static constexpr int defaultLimit = 6000;

    /// Receives the samples at 16 kHz, `time` seconds after the feed's first sample.
    using Sink = std::function<void(std::span<const float> samples, double time)>;
    /// How many of the samples given to the sink the engine has not yet taken in.
    using Waiting = std::function<std::int64_t()>;

    explicit LiveFeed(int limit = defaultLimit);
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    /// From the capture thread, one buffer at a time. Never waits for the engine.
    void append(const Buffer& buffer);
    /// Where the samples go from now on; those that came before are handed over first. Once `limit` buffers'
    /// worth wait for the engine, as `waiting` tells, the next buffer is dropped and the feed closes.
    void connect(Sink sink, Waiting waiting = {});
    /// Closes the feed, hands on the resampler's last samples and gives the notes as they stand.
    Notes end();
    /// Closes the feed and drops what was not handed on.
    void stop();

    [[nodiscard]] Fed fed() const;

private:
    void give(std::vector<float> samples);
    /// The buffers that wait for the engine. Once it listens they are counted at the average size of those
    /// taken so far: the sound server hands over a buffer of a single frame now and then.
    [[nodiscard]] std::int64_t waitingBuffers() const;

    mutable std::mutex m_lock;
    bool m_open = true;
    bool m_stopped = false;
    Notes m_notes;
    Fed m_fed;
    int m_rate = 0;
    std::optional<double> m_nextStart;
    Sink m_sink;
    Waiting m_waiting;
    std::vector<float> m_pending; // 16 kHz samples that came before the sink
    int m_pendingBuffers = 0;     // the buffers they came in
    std::int64_t m_buffers = 0;   // the buffers taken, of `m_fed.frames` frames in all
    int m_limit;
    struct Resampler;
    std::unique_ptr<Resampler> m_resampler;
};

/// Whether the live words may stand for the file's.
struct LiveVerdict {
    enum class Kind { use, fileInstead };
    Kind kind = Kind::fileInstead;
    QString reason; ///< why the file is read instead

    [[nodiscard]] static LiveVerdict use() { return {Kind::use, {}}; }
    [[nodiscard]] static LiveVerdict fileInstead(QString why) { return {Kind::fileInstead, std::move(why)}; }
    friend bool operator==(const LiveVerdict&, const LiveVerdict&) = default;
};

/// A finished live transcript with everything that may have made its audio incomplete.
struct LiveOutcome {
    std::optional<Transcript> transcript;
    std::optional<QString> error; ///< why no transcript was made
    LiveFeed::Notes notes;        ///< as they stood when the feed was closed
    LiveFeed::Fed fed;
    std::int64_t appended = 0; ///< frames the capture handed over, as the caller counted them
    double seconds = 0.0;      ///< from `finish` to this outcome

    [[nodiscard]] LiveVerdict verdict() const;
};

/// The live transcript's own error.
namespace LiveError {
/// "the en_US model is not on this computer yet"
[[nodiscard]] QString notInstalled(const QString& locale);
} // namespace LiveError

/// The live transcription of one stretch of a take: buffers go in from the capture thread while the person
/// talks; words that become final are announced as they come, and `finish` gives the outcome. Made through
/// `LiveTranscript::live`; nothing runs until it is started or finished. Live work never fetches a model.
class LiveTranscript {
public:
    /// The engine's live transcript for the requested locale (none: the engine's choice from the system's).
    /// `onStart` receives the seconds it took to begin listening, on the engine's thread.
    [[nodiscard]] static std::shared_ptr<LiveTranscript>
    live(std::shared_ptr<Transcriber> engine, std::optional<QString> locale, std::function<void(double)> onStart = {});
    ~LiveTranscript();
    LiveTranscript(const LiveTranscript&) = delete;
    LiveTranscript& operator=(const LiveTranscript&) = delete;

    /// Called once per final result with words, on the engine's thread; set before `start`.
    void setOnWords(std::function<void()> onWords);
    /// Called once when the engine's voice detector hears speech, on the engine's thread; set before `start`.
    void setOnVoice(std::function<void()> onVoice);
    /// The text that became final and the locale it was read in, right after `onWords`; set before `start`.
    void setOnText(std::function<void(const QString& text, const QString& locale)> onText);

    /// Begins listening unless it began or was cancelled; returns at once.
    void start();
    /// From the capture thread, one buffer at a time.
    void append(const LiveFeed::Buffer& buffer);
    /// Closes the feed after the caller handed over `appended` frames; the outcome follows (none when
    /// cancelled). A second call gives the same task.
    [[nodiscard]] Task<std::optional<LiveOutcome>> finish(std::int64_t appended);
    /// Ends the listening without an outcome; any time, more than once.
    void cancel();

    [[nodiscard]] LiveFeed& feed();

    /// The rule: the first that applies decides. An error; a format change; a gap; the engine fell behind;
    /// frames fed that differ from those appended; no text ("no words"); else the words are used.
    [[nodiscard]] static LiveVerdict verdict(const std::optional<QString>& error, bool gap, bool formatChanged,
                                             bool behind, std::int64_t fed, std::int64_t appended,
                                             const std::optional<QString>& text);

    struct State;

private:
    explicit LiveTranscript(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace tolva
