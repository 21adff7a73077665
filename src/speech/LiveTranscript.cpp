/*
 * Feeds a take to a speech engine while it is being recorded, and at the end says whether that
 * text can stand or the file must be read instead. Captured buffers enter the feed, which checks
 * that they follow one another, brings them to the engine's rate and holds them until start has
 * connected a recognition. finish closes the feed, asks the engine for its result and pairs it
 * with the feed's notes and counts, from which the verdict is drawn. The state is shared with the
 * pending answer and so can outlive the transcript; the feed has a lock of its own.
 */
#include "speech/LiveTranscript.h"

#include "speech/Transcribers.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace tolva {

// ---- LiveFeed -------------------------------------------------------------------------------------------------

/// Brings a whole multiple of 16 kHz down to 16 kHz with a windowed-sinc low-pass. Each output sample is centred
/// on the input sample it stands for, so that times stay true: the filter looks ahead `half` input samples,
/// which `finish` supplies as silence.
struct LiveFeed::Resampler {
    // The filter reaches 16 output samples to either side. For 48 kHz the factor is 3: half is 48,
    // there are 97 taps, and the cutoff is 0.46 / 3 of the input rate, 7.36 kHz, below the 8 kHz
    // that the output can carry. A factor of 1 builds no filter, and samples pass as they are.
    explicit Resampler(int factor) : factor(factor)
    {
        if (factor <= 1)
            return;
        half = 16 * factor;
        const double cutoff = 0.46 / factor; // of the input rate: a little below the new Nyquist frequency
        taps.resize(static_cast<std::size_t>(2 * half + 1));
        double sum = 0.0;
        for (int j = -half; j <= half; ++j) {
            const double x = 2.0 * cutoff * j;
            // The formula would divide 0 by 0 at the centre; its limit there is 1.
            const double sinc = j == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * j / half) +
                             0.08 * std::cos(2.0 * std::numbers::pi * j / half); // Blackman
            taps[static_cast<std::size_t>(j + half)] = sinc * w;
            sum += sinc * w;
        }
        // Taps that add up to 1 leave a steady signal at its level.
        for (double& t : taps)
            t /= sum;
        history.assign(static_cast<std::size_t>(half), 0.0f); // silence before the first sample
        // The first entry of history stands for input sample -half, so output 0 can look back in
        // full.
        base = -half;
    }

    // Returns what can be worked out so far, which lags the input by the look-ahead. At factor 3 a
    // first push of 480 samples gives 144 outputs, and a finish right after it gives the other 16.
    std::vector<float> push(std::span<const float> input)
    {
        if (factor <= 1)
            return {input.begin(), input.end()};
        history.insert(history.end(), input.begin(), input.end());
        total += static_cast<std::int64_t>(input.size());
        return run(total);
    }

    std::vector<float> finish()
    {
        if (factor <= 1)
            return {};
        history.insert(history.end(), static_cast<std::size_t>(half), 0.0f);
        // total stays as it was, so the padding completes the last windows without adding outputs
        // of its own.
        return run(total + half);
    }

    /// Every output whose window lies within the first `known` input samples, from the stream's start.
    std::vector<float> run(std::int64_t known)
    {
        std::vector<float> out;
        // The outputs stand for input samples 0, factor, 2 factor, ...: one per started group of the stream.
        const std::int64_t last = (total + factor - 1) / factor; // outputs the stream holds in all
        while (next < last && next * factor + half < known) {
            const std::int64_t centre = next * factor - base;
            double acc = 0.0;
            for (int j = -half; j <= half; ++j)
                acc += taps[static_cast<std::size_t>(j + half)] * history[static_cast<std::size_t>(centre - j)];
            out.push_back(static_cast<float>(acc));
            ++next;
        }
        // Keep what the next outputs still look back at.
        const std::int64_t keepFrom = next * factor - half - base;
        // The erasure and the new base go together, because positions in history are counted from
        // base.
        if (keepFrom > 0) {
            history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(keepFrom));
            base += keepFrom;
        }
        return out;
    }

    int factor = 1;
    int half = 0;
    std::vector<double> taps;
    std::vector<float> history; // input samples from `base` on
    std::int64_t base = 0;
    std::int64_t total = 0; // input samples pushed
    std::int64_t next = 0;  // the next output's index
};

LiveFeed::LiveFeed(int limit) : m_limit(limit) {}
LiveFeed::~LiveFeed() = default;

// Takes a buffer whole or not at all. The first one that does not fit closes the feed for good,
// and the reason stays in the notes or, for a rate that cannot be converted, in m_fed.error.
void LiveFeed::append(const Buffer& buffer)
{
    std::lock_guard guard(m_lock);
    if (!m_open || buffer.frames <= 0)
        return;
    auto close = [&](bool Notes::*what) {
        m_notes.*what = true;
        m_open = false;
    };
    // One sample per frame is expected, so interleaved channels are turned away here.
    if (std::cmp_not_equal(buffer.samples.size(), buffer.frames) || buffer.rate <= 0)
        return close(&Notes::formatChanged);
    if (m_rate == 0) {
        // The resampler divides by a whole number: 48000 Hz gives the factor 3, while 44100 Hz
        // leaves a remainder and is refused.
        if (buffer.rate % engineRate != 0) {
            m_fed.error = QStringLiteral("no converter from %1 Hz to %2 Hz").arg(buffer.rate).arg(engineRate);
            m_open = false;
            return;
        }
        m_rate = buffer.rate;
        m_resampler = std::make_unique<Resampler>(m_rate / engineRate);
    } else if (buffer.rate != m_rate) {
        return close(&Notes::formatChanged);
    }
    // Negating the <= makes a time that is not a number count as a gap too, as does an overlap
    // beyond the tolerance.
    if (m_nextStart && !(std::abs(buffer.time - *m_nextStart) <= gapTolerance))
        return close(&Notes::gap);
    m_nextStart = buffer.time + double(buffer.frames) / buffer.rate;
    // The capture never waits for the engine: when it is that far behind, this buffer is dropped and the file
    // is read instead.
    if (waitingBuffers() >= m_limit)
        return close(&Notes::behind);
    // Counted at the capture's rate and after the checks, so that the verdict can hold the frames
    // taken against those the caller appended.
    m_notes.received += buffer.frames;
    m_fed.frames += buffer.frames;
    ++m_buffers;
    give(m_resampler->push(buffer.samples));
}

// Estimates how many capture buffers the engine still has to hear. Before the connection they are
// simply counted; after it the engine's backlog is divided by the mean buffer size. With 96000
// frames taken in 200 buffers at 48 kHz, 16000 waiting samples are 48000 frames, or 100 buffers.
std::int64_t LiveFeed::waitingBuffers() const
{
    if (!m_sink)
        return m_pendingBuffers;
    if (!m_waiting || m_buffers == 0 || m_fed.frames <= 0)
        return 0;
    // The engine counts at its own rate.
    const std::int64_t frames = m_waiting() * m_rate / engineRate;
    return frames * m_buffers / m_fed.frames;
}

// Runs with m_lock held by the caller, the sink call included, which keeps the samples in order.
// The time is counted from the samples given so far, so it begins at 0 whatever the buffers' own
// times say.
void LiveFeed::give(std::vector<float> samples)
{
    if (samples.empty())
        return;
    const double time = double(m_fed.out) / engineRate;
    m_fed.out += static_cast<std::int64_t>(samples.size());
    if (m_sink) {
        m_sink(samples, time);
    } else {
        m_pending.insert(m_pending.end(), samples.begin(), samples.end());
        ++m_pendingBuffers;
    }
}

// What has gathered goes to the sink in one piece under the lock, so no newer buffer can overtake
// it. Its time is set back by its own length: with 32000 samples out and the same 32000 pending,
// it starts at 0.
void LiveFeed::connect(Sink sink, Waiting waiting)
{
    std::lock_guard guard(m_lock);
    if (m_stopped)
        return;
    m_sink = std::move(sink);
    m_waiting = std::move(waiting);
    if (!m_pending.empty()) {
        m_sink(m_pending, double(m_fed.out - static_cast<std::int64_t>(m_pending.size())) / engineRate);
        m_pending.clear();
        m_pending.shrink_to_fit();
        m_pendingBuffers = 0;
    }
}

// Flushes the resampler's tail while the feed is still open. A second call finds it closed and
// just repeats the notes.
LiveFeed::Notes LiveFeed::end()
{
    std::lock_guard guard(m_lock);
    if (m_open && !m_stopped && m_resampler)
        give(m_resampler->finish());
    m_open = false;
    return m_notes;
}

// Waits for a sink call under way, which holds the same lock. Once this returns the sink is not
// called again, so the stream behind it can be cancelled.
void LiveFeed::stop()
{
    std::lock_guard guard(m_lock);
    m_open = false;
    m_stopped = true;
    m_sink = nullptr;
    m_waiting = nullptr;
    m_pending.clear();
    m_pendingBuffers = 0;
}

LiveFeed::Fed LiveFeed::fed() const
{
    std::lock_guard guard(m_lock);
    return m_fed;
}

// ---- the verdict ------------------------------------------------------------------------------------------------

LiveVerdict LiveTranscript::verdict(const std::optional<QString>& error, bool gap, bool formatChanged, bool behind,
                                    std::int64_t fed, std::int64_t appended, const std::optional<QString>& text)
{
    // The order matters: the first reason that applies is the one reported, so an error hides a
    // gap.
    if (error)
        return LiveVerdict::fileInstead(*error);
    if (formatChanged)
        return LiveVerdict::fileInstead(QStringLiteral("the audio format changed"));
    if (gap)
        return LiveVerdict::fileInstead(QStringLiteral("a gap in the audio"));
    if (behind)
        return LiveVerdict::fileInstead(QStringLiteral("behind"));
    // Catches a loss that no note explains: with 95520 of 96000 frames heard, the file is read
    // instead.
    if (fed != appended)
        return LiveVerdict::fileInstead(QStringLiteral("heard %1 of %2 frames").arg(fed).arg(appended));
    if (text && !text->trimmed().isEmpty())
        return LiveVerdict::use();
    return LiveVerdict::fileInstead(QStringLiteral("no words"));
}

LiveVerdict LiveOutcome::verdict() const
{
    // An error of the start or the engine comes before one met by the feed.
    const std::optional<QString> why = error ? error : notes.error ? notes.error : fed.error;
    return LiveTranscript::verdict(why, notes.gap, notes.formatChanged, notes.behind || fed.behind, fed.frames,
                                   appended, transcript ? std::optional<QString>(transcript->text) : std::nullopt);
}

QString LiveError::notInstalled(const QString& locale)
{
    return QStringLiteral("the ") + locale + QStringLiteral(" model is not on this computer yet");
}

// ---- LiveTranscript ---------------------------------------------------------------------------------------------

struct LiveTranscript::State {
    std::shared_ptr<Transcriber> engine; // until listening begins: the outcome may arrive on the engine's thread
    QString engineName;
    std::optional<QString> requested;
    std::function<void(double)> onStart;
    LiveFeed feed;

    std::mutex lock; // the rest
    std::function<void()> onWords;
    std::function<void()> onVoice;
    std::function<void(const QString&, const QString&)> onText;
    bool started = false;
    bool cancelled = false;
    std::unique_ptr<LiveRecognition> live;
    std::optional<QString> error; // why listening could not begin
    std::optional<Task<std::optional<LiveOutcome>>> ending;
};

// Nothing is heard yet: buffers appended before start wait in the feed.
std::shared_ptr<LiveTranscript> LiveTranscript::live(std::shared_ptr<Transcriber> engine, std::optional<QString> locale,
                                                     std::function<void(double)> onStart)
{
    auto state = std::make_shared<State>();
    state->engine = std::move(engine);
    state->requested = std::move(locale);
    state->onStart = std::move(onStart);
    return std::shared_ptr<LiveTranscript>(new LiveTranscript(std::move(state)));
}

LiveTranscript::LiveTranscript(std::shared_ptr<State> state) : m_state(std::move(state)) {}

LiveTranscript::~LiveTranscript()
{
    // An outcome still on its way keeps the state; a transcript that was never finished stops listening.
    bool finishing = false;
    {
        std::lock_guard guard(m_state->lock);
        finishing = m_state->ending.has_value();
    }
    if (!finishing)
        cancel();
}

// start copies the callback, so one set after it has no effect; the same goes for the two setters
// below.
void LiveTranscript::setOnWords(std::function<void()> onWords)
{
    std::lock_guard guard(m_state->lock);
    m_state->onWords = std::move(onWords);
}

void LiveTranscript::setOnVoice(std::function<void()> onVoice)
{
    std::lock_guard guard(m_state->lock);
    m_state->onVoice = std::move(onVoice);
}

void LiveTranscript::setOnText(std::function<void(const QString&, const QString&)> onText)
{
    std::lock_guard guard(m_state->lock);
    m_state->onText = std::move(onText);
}

// Begins listening once; later calls return at once. When the engine or its model is missing, the
// reason is kept for finish to report, and stopping the feed lets go of the audio gathered so far.
void LiveTranscript::start()
{
    State& s = *m_state;
    std::unique_lock guard(s.lock);
    if (s.started || s.cancelled)
        return;
    s.started = true;
    const std::shared_ptr<Transcriber> engine = std::exchange(s.engine, nullptr);
    if (!engine) {
        s.error = TranscriberError::notAvailable().message;
        guard.unlock();
        s.feed.stop();
        return;
    }
    s.engineName = engine->engineName();
    const QString locale = Transcribers::resolveLocale(s.requested, engine->supportedLocales());
    if (engine->modelState() != SpeechModelState::ready) {
        s.error = LiveError::notInstalled(locale);
        guard.unlock();
        s.feed.stop();
        return;
    }
    LiveCallbacks callbacks;
    // The callbacks hold what they call, not the transcript: the engine may call them while it goes away.
    callbacks.onFinalWords = [onWords = s.onWords, onText = s.onText, locale](const std::vector<SpokenWord>& words) {
        // Blank words are skipped: " hello", "" and "there " are passed on as "hello there", and a
        // batch of blanks calls nobody.
        QStringList texts;
        for (const SpokenWord& w : words)
            if (const QString t = w.text.trimmed(); !t.isEmpty())
                texts << t;
        if (texts.isEmpty())
            return;
        if (onWords)
            onWords();
        if (onText)
            onText(texts.join(QLatin1Char(' ')), locale);
    };
    callbacks.onStarted = s.onStart;
    callbacks.onVoice = s.onVoice;
    s.live = engine->live(locale, std::move(callbacks));
    LiveRecognition* live = s.live.get();
    // Unlocked first, because connect hands the gathered audio to the engine. A cancel that slips
    // in here has stopped the feed, and connect then does nothing.
    guard.unlock();
    s.feed.connect([live](std::span<const float> samples, double time) { live->append(samples, time); },
                   [live] { return live->waiting(); });
}

void LiveTranscript::append(const LiveFeed::Buffer& buffer) { m_state->feed.append(buffer); }

// Works without an earlier start, and more than once: later calls get the first call's task, made
// with its `appended`. An empty answer means cancelled, while a failure is an outcome with an
// error, whose verdict points to the file.
Task<std::optional<LiveOutcome>> LiveTranscript::finish(std::int64_t appended)
{
    start();
    State& s = *m_state;
    const LiveFeed::Notes notes = s.feed.end();
    std::unique_lock guard(s.lock);
    if (s.ending)
        return *s.ending;
    Promise<std::optional<LiveOutcome>> promise;
    s.ending = promise.task();
    if (s.cancelled) {
        promise.resolve(std::nullopt);
        return *s.ending;
    }
    // The feed is closed: what it handed on is final.
    const LiveFeed::Fed fed = s.feed.fed();
    const auto asked = std::chrono::steady_clock::now();
    auto outcome = [notes, fed, appended, asked](std::optional<Transcript> transcript, std::optional<QString> error) {
        LiveOutcome o;
        o.transcript = std::move(transcript);
        o.error = std::move(error);
        o.notes = notes;
        o.fed = fed;
        o.appended = appended;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        return o;
    };
    // Without a stream the start has failed, so the answer is known at once and carries that
    // reason.
    if (!s.live) {
        promise.resolve(outcome(std::nullopt, s.error));
        return *s.ending;
    }
    // The answer takes the same lock and could come from inside the call, so the lock is released
    // first.
    LiveRecognition* live = s.live.get();
    guard.unlock();
    // The answer holds the state, and with it the stream, until it arrives.
    live->finish([state = m_state, promise, outcome](RecognitionResult heard) {
        bool cancelled = false;
        {
            std::lock_guard g(state->lock);
            cancelled = state->cancelled;
        }
        // A cancel shows either in the flag or as the engine's own error; both give an empty
        // answer, not a failed outcome.
        if (cancelled || (!heard && isTranscriberError(heard.error(), TranscriberCode::cancelled))) {
            promise.resolve(std::nullopt);
            return;
        }
        if (!heard)
            promise.resolve(outcome(std::nullopt, heard.error().message));
        else
            promise.resolve(outcome(Transcribers::transcript(*heard, state->engineName), std::nullopt));
    });
    // A cancel between the lock above and that call leaves the stream deaf to `finish`: answer here.
    guard.lock();
    if (s.cancelled)
        promise.resolve(std::nullopt);
    return *s.ending;
}

// The flag is set first so that finish and a late answer see it. The feed is stopped before the
// stream is cancelled, so no samples reach a cancelled stream. Both calls run outside the lock,
// which the engine's answer needs.
void LiveTranscript::cancel()
{
    LiveRecognition* live = nullptr;
    {
        std::lock_guard guard(m_state->lock);
        m_state->cancelled = true;
        live = m_state->live.get();
    }
    m_state->feed.stop();
    if (live)
        live->cancel();
}

LiveFeed& LiveTranscript::feed() { return m_state->feed; }

} // namespace tolva
