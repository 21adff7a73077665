/*
 * Runs speech recognition for live streams and audio files on one worker thread, which alone
 * touches the model and the voice detector. Callers leave audio, jobs and chores in queues and
 * wake the worker; `runOne` then does one small piece at a time, so that live speech gets in
 * between the windows of a file. Audio collects in a `Stream`, its `LiveWindows` decides which
 * stretch is read when, and `readWindow` turns that stretch into words on the stream's clock. The
 * worker's lock guards the queues and each `LiveState` has its own for what the capture thread
 * shares; where both are held, the worker's is taken first. Callbacks run with neither held, so
 * they may call back in. Preparing the model has a second thread.
 */
#include "DeviceTranscriber.h"

#include "LiveWindows.h"
#include "ModelStore.h"
#include "SpeechModel.h"
#include "Vocabulary.h"
#include "VoiceDetector.h"
#include "WavFile.h"

#include "base/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace tolva::recognizer {

namespace {

// A double, so that `size() / rate` keeps the fraction: 24000 samples are 1.5 s.
constexpr double rate = 16000.0;
constexpr double padding = 0.25;    // faint noise on either side of every window
constexpr double voiceHeard = 0.25; // seconds of voice in a live stream that tell someone speaks

// Built on the first call; a function's static is initialised once even when a caller's thread and
// the worker arrive together. `open` refuses whatever is not listed here.
const QStringList& locales()
{
    static const QStringList list = [] {
        QStringList l{"bg_BG", "cs_CZ", "da_DK", "de_AT", "de_CH", "de_DE", "el_GR", "en_AU", "en_CA", "en_GB", "en_IE",
                      "en_IN", "en_NZ", "en_US", "es_ES", "es_MX", "es_US", "et_EE", "fi_FI", "fr_BE", "fr_CA", "fr_CH",
                      "fr_FR", "hr_HR", "hu_HU", "it_CH", "it_IT", "lt_LT", "lv_LV", "mt_MT", "nl_BE", "nl_NL", "pl_PL",
                      "pt_BR", "pt_PT", "ro_RO", "ru_RU", "sk_SK", "sl_SI", "sv_SE", "uk_UA"};
        // `supportedLocales` promises ascending order, so the list may be extended above at any
        // place.
        l.sort();
        return l;
    }();
    return list;
}

// Accepts both spellings: "en-US" becomes "en_US", the form `locales` holds. The case stays as it
// came, so "en_us" is not found there.
QString canonical(QString locale) { return locale.replace(QLatin1Char('-'), QLatin1Char('_')); }

Error cancelledError() { return transcriberError(TranscriberCode::cancelled, QStringLiteral("cancelled")); }

/// Faint noise, the same every time, so that a window never starts or ends on digital silence.
const std::vector<float>& faintNoise()
{
    static const std::vector<float> noise = [] {
        // 0.25 s at 16000 samples a second: 4000 samples.
        std::vector<float> n(static_cast<std::size_t>(padding * rate));
        std::uint32_t seed = 12345;
        for (auto& s : n) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every
            // machine. The top 24 bits become a fraction from 0 to below 1, which is centred and
            // scaled to at most 0.0001 either way; the first sample comes to about -0.000096.
            seed = seed * 1664525u + 1013904223u;
            s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2e-4f;
        }
        return n;
    }();
    return noise;
}

/// Everything one stream or file needs while it is read: its audio, the detector's view of it
/// and the windows.
struct Stream {
    // Grows at its end only and is not trimmed at the front: sample i lies i / rate seconds into
    // the stream, and the windows, the words and the detector all count on that.
    std::vector<float> samples;
    VoiceTrack voice;
    std::size_t voiced = 0; ///< samples already given to the detector
    // The vocabulary entries permitted for the locale's language; set by `open` and passed to each
    // reading.
    std::vector<bool> allowed;
    QString locale;
    // Empty until `open` has succeeded, which is how the worker recognises an opened stream. Its
    // callbacks hold a pointer to this Stream, so the Stream must stay where it is from then on.
    std::optional<LiveWindows> windows;
    double duration = 0.0;       ///< of the file read, when its reader knows it better than the samples
    std::optional<Error> failed; ///< why a reading of it failed: then it is read no more, and fails
};

} // namespace

// One live stream as its handle and the worker share it. The lock covers the incoming audio, its
// placing, the three flags and `done`. The callbacks are set before the stream is listed and then
// left alone, and `failed` belongs to the worker like the stream itself.
struct LiveState {
    std::mutex lock;
    std::vector<float> incoming; // appended by the capture thread, taken by the worker
    // Negative until the first samples arrive; their time then becomes second 0 of the stream.
    double firstTime = -1.0;
    // Counts the silence put into gaps and leaves out dropped overlaps, so it is where the next
    // sample goes.
    std::int64_t position = 0; // samples placed so far
    bool finishing = false;
    bool cancelled = false;
    // Set by `finishLive` once the result is settled; from then on `cancel` does nothing and the
    // worker drops the stream from its list.
    bool answered = false;
    std::function<void(RecognitionResult)> done;
    LiveCallbacks callbacks;
    Stream stream;          // the worker's alone
    bool voiceTold = false; // the worker's alone
    // Why `open` refused the stream, kept until a `finish` comes to receive it.
    std::optional<Error> failed;
};

// One file or one block of samples to read. `samples` is set from the start for audio already in
// memory; otherwise `path` is read on the first step. An empty `stream` means that the job has not
// begun.
struct FileJob {
    QString path;
    std::optional<std::vector<float>> samples;
    QString locale;
    CancelToken cancel;
    std::function<void(RecognitionResult)> done;
    std::optional<Stream> stream;
};

// The state behind the engine and the loop that works on it. Handles of live streams share its
// ownership, so its lock and condition stay valid for a handle that outlives the engine.
struct DeviceTranscriber::Worker {
    explicit Worker(Config c) : config(std::move(c)) {}

    Config config;
    std::mutex lock;
    std::condition_variable wake;
    // Weak entries, which do not keep a stream alive; `runOne` removes the expired, cancelled and
    // answered ones as it scans.
    std::list<std::weak_ptr<LiveState>> lives;
    // The front job stays in the queue while it is read window by window and leaves it just before
    // its answer.
    std::deque<std::shared_ptr<FileJob>> files;
    // Run ahead of all other work, in the order posted: the opening of live streams, and `load`.
    std::deque<std::function<void()>> chores;
    bool stopping = false;
    bool poked = false; ///< something may have changed since the worker last looked
    std::thread thread;
    std::thread preparing;
    CancelToken stopPreparing;
    std::atomic_bool prepareRunning = false;
    std::atomic<SpeechModelState> preparingState = SpeechModelState::missing; // while preparing, or Failed after

    // The worker thread's own.
    std::unique_ptr<SpeechModel> model;
    std::unique_ptr<VoiceDetector> detector;

    QString folder() const { return config.modelFolder.isEmpty() ? ModelStore::defaultFolder() : config.modelFolder; }

    Result<HeardAudio> readAudio(const Path& path) const
    {
        // A reader from the configuration replaces the built-in one, and its errors pass through
        // unchanged; the WAV reader's are turned into `audio` errors.
        if (config.readAudio)
            return config.readAudio(path);
        auto samples = WavFile::read(path);
        if (!samples)
            return failure(transcriberError(TranscriberCode::audio, samples.error().message));
        HeardAudio heard;
        // Taken before the samples are moved out on the next line, while their count is still
        // there.
        heard.duration = samples->size() / rate;
        heard.samples = std::move(*samples);
        return heard;
    }

    // Brings model and detector into memory, on the worker thread; later calls return at once.
    // Nothing is remembered about a failure, so the next stream or file tries again and picks up a
    // model prepared in the meantime.
    Result<void> ensureLoaded()
    {
        if (model && detector)
            return {};
        // A model prepared by an earlier version is brought up to date before it is first read.
        if (auto repaired = ModelStore(folder()).repair(); !repaired) {
            ModelStore(folder()).forget();
            Log::write(QStringLiteral("speech: the model could not be repaired: ") + repaired.error().message);
            return failure(transcriberError(TranscriberCode::modelMissing,
                                            QStringLiteral("The speech model is damaged and must be prepared "
                                                           "again.")));
        }
        // Looked at after the repair, since a model of an earlier version may count as ready only
        // once it is brought up to date.
        if (!ModelStore(folder()).ready())
            return failure(transcriberError(TranscriberCode::modelMissing,
                                            QStringLiteral("The speech model is not on this computer yet.")));
        // Checked apart from the detector: when the model loaded but the detector did not, the
        // next attempt keeps the model and loads just the detector.
        if (!model) {
            const auto started = std::chrono::steady_clock::now();
            auto loaded = SpeechModel::load(folder(), {config.threads});
            if (!loaded) {
                // A model that was prepared but does not load is damaged: it counts as missing from now
                // on, so that preparing it again makes it anew.
                ModelStore(folder()).forget();
                Log::write(QStringLiteral("speech: the model is damaged: ") + loaded.error().message);
                return failure(transcriberError(TranscriberCode::modelMissing,
                                                QStringLiteral("The speech model is damaged and must be prepared "
                                                               "again.")));
            }
            model = std::move(*loaded);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            Log::write(QStringLiteral("speech: model loaded in %1 ms").arg(ms.count()));
        }
        if (!detector) {
            auto loaded = VoiceDetector::load(config.voiceDetectorFile.isEmpty() ? VoiceDetector::installedFile()
                                                                                 : config.voiceDetectorFile);
            if (!loaded)
                return failure(transcriberError(TranscriberCode::engine, loaded.error().message));
            detector = std::move(*loaded);
        }
        return {};
    }

    // Makes a stream readable: loads what is missing, checks the locale and sets up the windows.
    // Returns the error, or nothing on success. `windows` is filled last, so a refused stream
    // leaves it empty.
    std::optional<Error> open(Stream& s, const QString& locale)
    {
        if (auto loaded = ensureLoaded(); !loaded)
            return loaded.error();
        const QString id = canonical(locale);
        if (!locales().contains(id))
            return transcriberError(TranscriberCode::unsupportedLocale,
                                    QStringLiteral("Transcription does not support the ") + id +
                                        QStringLiteral(" locale."));
        s.locale = id;
        // The part before the underscore: "en_GB" and "en_US" both give "en".
        s.allowed = model->vocabulary().allowedFor(id.section(QLatin1Char('_'), 0, 0));
        // The windows keep this address for as long as they exist. It holds because a live
        // stream's Stream sits in its shared `LiveState` and a file's in its shared `FileJob`,
        // neither of which moves it.
        Stream* stream = &s;
        s.windows.emplace(
            WindowPolicy{}, [this, stream](double a, double b) { return readWindow(*stream, a, b); },
            [this, stream](double a, double b) {
                listen(*stream);
                return VoiceDetector::voicedSeconds(stream->voice.probabilities, a, b);
            });
        return std::nullopt;
    }

    // Brings the detector up to the end of the stream's audio. `voiced` remembers how far it got,
    // so each sample is given once and in order, whichever caller comes first.
    void listen(Stream& s)
    {
        // A bounded piece at a time: the detector's memory grows with what it is given at once, and a
        // file is all there from the start.
        constexpr auto piece = static_cast<std::size_t>(30 * rate);
        // A file of 70 s goes in as 480000, 480000 and 160000 samples. With nothing new the loop
        // does not run.
        while (s.voiced < s.samples.size()) {
            const std::size_t n = std::min(piece, s.samples.size() - s.voiced);
            detector->push(s.voice, std::span<const float>(s.samples).subspan(s.voiced, n));
            s.voiced += n;
        }
    }

    // Reads the stretch from `start` to `end` seconds and returns its words in stream time,
    // limited to what the detector heard. After a failed reading it returns nothing at once:
    // `failed` is final, and `recognition` reports it in place of the words.
    std::vector<SpokenWord> readWindow(Stream& s, double start, double end)
    {
        if (s.failed)
            return {};
        // Rounded to whole samples and held inside the audio, with b not before a, so a stretch
        // beyond the end becomes an empty one instead of an invalid range.
        const auto a = static_cast<std::size_t>(
            std::clamp(std::llround(start * rate), 0LL, static_cast<long long>(s.samples.size())));
        const auto b = static_cast<std::size_t>(
            std::clamp(std::llround(end * rate), static_cast<long long>(a), static_cast<long long>(s.samples.size())));
        const auto& noise = faintNoise();
        std::vector<float> window;
        // A stretch of 10 s makes 4000 + 160000 + 4000 samples.
        window.reserve(b - a + 2 * noise.size());
        window.insert(window.end(), noise.begin(), noise.end());
        window.insert(window.end(), s.samples.begin() + static_cast<std::ptrdiff_t>(a),
                      s.samples.begin() + static_cast<std::ptrdiff_t>(b));
        window.insert(window.end(), noise.begin(), noise.end());
        auto read = model->read(window, s.allowed);
        if (!read) {
            Log::write(QStringLiteral("speech: a reading failed: ") + read.error().message);
            s.failed = transcriberError(TranscriberCode::engine, read.error().message);
            return {};
        }
        auto words = std::move(*read);
        // The model counts from the start of the noise, so its times are `padding` too late. For a
        // window at 10 s the offset is 9.75: a word at 0.75 lands at 10.5, and one at 0.1, inside
        // the noise, is clamped from 9.85 to 10.
        const double offset = a / rate - padding;
        const double first = a / rate, last = b / rate;
        std::vector<SpokenWord> out;
        for (auto& w : words) {
            w.start = std::clamp(w.start + offset, first, last);
            w.end = std::clamp(w.end + offset, first, last);
            // Drops words that lay wholly in the noise and were clamped onto one edge. With a
            // window ending at 12 s, a word from 12.05 to 12.15 becomes 12 to 12 and goes; a word
            // without length strictly inside the window stays.
            if (w.end > w.start || (w.start > first && w.start < last))
                out.push_back(std::move(w));
        }
        // The detector must have covered this window before its probabilities are used on the
        // words. They count from the start of the stream, which is why the offset was applied
        // first.
        listen(s);
        VoiceDetector::trimToVoice(out, s.voice.probabilities);
        VoiceDetector::dropUnheard(out, s.voice.probabilities);
        return out;
    }

    /// What a stream heard, or why a reading of it failed.
    static RecognitionResult recognition(const Stream& s)
    {
        if (s.failed)
            return failure(*s.failed);
        Recognition r;
        // Just files carry a duration from their reader; for live streams and samples from memory
        // it is 0 and the length follows from the count.
        r.duration = s.duration > 0.0 ? s.duration : s.samples.size() / rate;
        r.words = s.windows->words();
        // The file's reader may know its length a fraction of a sample shorter than the samples it gave.
        for (auto& w : r.words) {
            // The end is cut first and the start then held to it, so a word past the end shrinks
            // to no length but does not run backwards. With a duration of 5.0, a word from 4.9 to
            // 5.1 ends at 5.0.
            w.end = std::min(w.end, r.duration);
            w.start = std::min(w.start, w.end);
        }
        r.segments = LiveWindows::segments(r.words);
        QStringList texts;
        for (const auto& seg : r.segments)
            texts << seg.text;
        r.text = texts.join(QLatin1Char(' '));
        r.locale = s.locale;
        return r;
    }

    /// Moves what the capture thread appended into the stream.
    static void take(LiveState& live)
    {
        std::vector<float> incoming;
        {
            std::lock_guard guard(live.lock);
            // Swapping keeps the lock for a moment only, so the capture thread does not wait while
            // the samples are copied into the stream below.
            incoming.swap(live.incoming);
        }
        live.stream.samples.insert(live.stream.samples.end(), incoming.begin(), incoming.end());
    }

    /// One piece of work, the most urgent first; false when there was none.
    bool runOne()
    {
        // Chosen under the locks, carried out after they are released. The shared pointers keep
        // the chosen stream or job alive meanwhile, even if its handle is dropped.
        std::shared_ptr<LiveState> finishing, due;
        std::function<void()> chore;
        std::shared_ptr<FileJob> file;
        {
            std::lock_guard guard(lock);
            if (!chores.empty()) {
                chore = std::move(chores.front());
                chores.pop_front();
            }
            for (auto it = lives.begin(); it != lives.end();) {
                auto live = it->lock();
                if (!live) {
                    it = lives.erase(it);
                    continue;
                }
                // Declared after `live`, so it unlocks before that reference goes. The reference
                // may be the last one, and the mutex must not be destroyed while it is held.
                std::lock_guard liveGuard(live->lock);
                if (live->cancelled || live->answered) {
                    it = lives.erase(it);
                    continue;
                }
                if (live->finishing && !finishing)
                    finishing = live;
                else if (!due && live->stream.windows &&
                         live->stream.windows->due((live->stream.samples.size() + live->incoming.size()) / rate))
                    due = live;
                ++it;
            }
            if (!files.empty())
                file = files.front();
        }
        // Chores come first because they open streams: `live` posts the opening before it returns
        // the handle, so a stream is opened, or refused, before its `finish` is handled.
        if (chore) {
            chore();
            return true;
        }
        if (finishing) {
            finishLive(*finishing);
            return true;
        }
        // Whether it is due was judged with the audio still in `incoming`, so that audio has to be
        // moved over before the step.
        if (due) {
            take(*due);
            auto words = due->stream.windows->step(due->stream.samples.size() / rate);
            if (!words.empty() && due->callbacks.onFinalWords)
                due->callbacks.onFinalWords(words);
            return true;
        }
        if (listenForVoice())
            return true;
        if (file) {
            stepFile(*file);
            return true;
        }
        return readAhead();
    }

    /// Follows the live streams with the voice detector as their audio comes, until it hears someone speak,
    /// and says so: the first words come only once a whole window is in. True when there was audio to hear.
    bool listenForVoice()
    {
        // Collected under the lock and worked on without it, since listening takes time and
        // `onVoice` may call the engine.
        std::vector<std::shared_ptr<LiveState>> open;
        {
            std::lock_guard guard(lock);
            for (const auto& weak : lives)
                if (auto live = weak.lock(); live && !live->voiceTold && live->stream.windows)
                    open.push_back(std::move(live));
        }
        bool listened = false;
        for (const auto& live : open) {
            take(*live);
            Stream& s = live->stream;
            // Waits until the samples not yet given, together with those pending in the track,
            // fill one detector frame. Otherwise each pass would count as work for a few samples,
            // and files would not get their turn.
            if (s.voiced + VoiceDetector::frameSamples > s.samples.size() + s.voice.pending.size())
                continue;
            listen(s);
            listened = true;
            // Counts voice over the whole stream so far, not in one run: 0.1 s, a pause and
            // another 0.15 s are enough.
            if (VoiceDetector::voicedSeconds(s.voice.probabilities, 0.0, s.samples.size() / rate) < voiceHeard)
                continue;
            // Told once; from here on the detector is fed by the windows as they need it.
            live->voiceTold = true;
            if (live->callbacks.onVoice)
                live->callbacks.onVoice();
        }
        return listened;
    }

    /// With nothing else to do, reads ahead the open window of a stream whose speaker paused.
    bool readAhead()
    {
        std::vector<std::shared_ptr<LiveState>> open;
        {
            std::lock_guard guard(lock);
            for (const auto& weak : lives)
                if (auto live = weak.lock())
                    open.push_back(std::move(live));
        }
        for (const auto& live : open) {
            if (!live->stream.windows)
                continue;
            take(*live);
            const double available = live->stream.samples.size() / rate;
            // One window for one stream, then back to `runOne`, so that more urgent work which
            // came meanwhile goes next.
            if (live->stream.windows->readAheadDue(available)) {
                auto words = live->stream.windows->readAhead(available);
                if (!words.empty() && live->callbacks.onFinalWords)
                    live->callbacks.onFinalWords(words);
                return true;
            }
        }
        return false;
    }

    // Reads what is left of a live stream and answers its `finish`. A stream that `open` refused
    // gets that error here.
    void finishLive(LiveState& live)
    {
        take(live);
        RecognitionResult result =
            failure(live.failed ? *live.failed
                                : transcriberError(TranscriberCode::engine,
                                                   QStringLiteral("The live stream was never opened.")));
        if (!live.failed && live.stream.windows) {
            const auto started = std::chrono::steady_clock::now();
            const double available = live.stream.samples.size() / rate;
            auto words = live.stream.windows->finish(available);
            const double from = live.stream.windows->windowStart();
            // What the release waits for: the delay after the key is let go is this plus the delivery.
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            Log::write(QStringLiteral("speech: last window %1 s read in %2 ms")
                           .arg(QString::number(std::max(0.0, available - from), 'f', 2))
                           .arg(took.count()));
            // The last words are reported before `done` gets the whole, so a listener to both has
            // them in order.
            if (!words.empty() && live.callbacks.onFinalWords)
                live.callbacks.onFinalWords(words);
            result = recognition(live.stream);
        }
        std::function<void(RecognitionResult)> done;
        {
            std::lock_guard guard(live.lock);
            // `cancel` may have come while the last window was read. It has then taken `done` and
            // answered already, so nothing is called below and the stream is answered once.
            if (live.cancelled)
                result = failure(cancelledError());
            live.answered = true;
            done = std::move(live.done);
        }
        // Called without the lock, because the callback may drop the handle, whose destructor
        // takes that same lock.
        if (done)
            done(std::move(result));
    }

    // One step of a file: the first opens the stream and gets the audio, each later one reads a
    // window, and the last reads the rest and answers. Returning in between lets live streams go
    // first, and a cancellation is noticed at the next step.
    void stepFile(FileJob& job)
    {
        // Takes the job off the queue before answering and answers without the lock, so the
        // callback can queue another file. `job` stays valid, as `runOne` holds a reference to it.
        auto finishWith = [&](RecognitionResult result) {
            {
                std::lock_guard guard(lock);
                if (!files.empty() && files.front().get() == &job)
                    files.pop_front();
            }
            if (job.done)
                job.done(std::move(result));
        };
        if (job.cancel.isCancelled())
            return finishWith(failure(cancelledError()));
        if (!job.stream) {
            job.stream.emplace();
            if (auto f = open(*job.stream, job.locale))
                return finishWith(failure(*f));
            if (!job.samples) {
                auto heard = readAudio(job.path);
                if (!heard)
                    return finishWith(failure(heard.error()));
                job.stream->duration = heard->duration;
                job.samples = std::move(heard->samples);
            }
            job.stream->samples = std::move(*job.samples);
            // The emptied vector goes too; the audio now lives in the stream alone.
            job.samples.reset();
            return;
        }
        auto& s = *job.stream;
        const double available = s.samples.size() / rate;
        // A reading failed in the step before: the job ends here instead of going through its
        // remaining windows.
        if (s.failed)
            return finishWith(failure(*s.failed));
        if (s.windows->due(available)) {
            // The words returned are not needed, since a file has no callback for them;
            // `recognition` collects them from the windows at the end.
            s.windows->step(available);
            return;
        }
        s.windows->finish(available);
        finishWith(recognition(s));
    }

    void run()
    {
        for (;;) {
            // Goes round without sleeping as long as there is work; `stopping` is looked at once
            // there is none.
            if (runOne())
                continue;
            // Out of work, and no one is talking: what reading left resident and no longer needs goes. Not in a
            // pause of a take, whose end may come while it goes (some milliseconds, tens the first time).
            if (model && !hearing())
                model->releaseIdleMemory();
            std::unique_lock guard(lock);
            // A poke that came while the worker was looking for work is kept, so that it does not sleep over it.
            wake.wait_for(guard, std::chrono::milliseconds(200), [this] { return stopping || poked; });
            // Cleared under the lock that sets it, before the next look for work, so a poke from
            // now on leads to another round.
            poked = false;
            if (stopping)
                return;
        }
    }

    /// Whether a live stream is open.
    bool hearing()
    {
        // Both locks, in the same order as in `runOne`. A stream counts from `live` on, even
        // before it is opened, until it is answered, cancelled or dropped.
        std::lock_guard guard(lock);
        return std::any_of(lives.begin(), lives.end(), [](const std::weak_ptr<LiveState>& weak) {
            const auto live = weak.lock();
            if (!live)
                return false;
            std::lock_guard liveGuard(live->lock);
            return !live->cancelled && !live->answered;
        });
    }

    void enqueue(std::shared_ptr<FileJob> job, const QString& locale, CancelToken cancel,
                 std::function<void(RecognitionResult)> done)
    {
        // The job is filled in before it is queued; once in the queue the worker may start on it
        // at once.
        job->locale = locale;
        job->cancel = std::move(cancel);
        job->done = std::move(done);
        {
            std::lock_guard guard(lock);
            files.push_back(std::move(job));
            poked = true;
        }
        wake.notify_one();
    }

    void post(std::function<void()> chore)
    {
        {
            std::lock_guard guard(lock);
            chores.push_back(std::move(chore));
            poked = true;
        }
        wake.notify_one();
    }

    /// Tells the worker that there may be work: audio came, a stream is to be finished or cancelled.
    void poke()
    {
        {
            std::lock_guard guard(lock);
            poked = true;
        }
        wake.notify_one();
    }
};

namespace {

// The caller's end of a live stream. Its methods leave audio or a request in the shared state and
// wake the worker, so none of them waits for a reading.
class DeviceLive final : public LiveRecognition {
public:
    DeviceLive(std::shared_ptr<DeviceTranscriber::Worker> worker, std::shared_ptr<LiveState> state)
        : m_worker(std::move(worker)), m_state(std::move(state))
    {
    }

    /// Dropping a stream that was never finished cancels it; a finished one still answers.
    ~DeviceLive() override
    {
        bool finishing = false;
        {
            std::lock_guard guard(m_state->lock);
            finishing = m_state->finishing;
        }
        if (!finishing)
            cancel();
    }

    // The first call sets the stream's zero. Samples that come after `finish` or `cancel` are
    // dropped, as are empty spans.
    void append(std::span<const float> samples, double time) override
    {
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->finishing || m_state->cancelled || samples.empty())
                return;
            if (m_state->firstTime < 0.0)
                m_state->firstTime = time;
            // Place the samples by their time: a gap is filled with silence, an overlap dropped.
            const auto at = std::llround((time - m_state->firstTime) * rate);
            std::size_t skip = 0;
            // With the first time at 2.0 and 1600 samples placed, samples for 2.15 belong at 2400
            // and get 800 zeros before them. Samples for 2.05 belong at 800, so their first 800
            // are skipped. One call adds at most 160000 zeros, 10 s.
            if (at > m_state->position) {
                const auto missing = std::min<long long>(at - m_state->position, static_cast<long long>(rate) * 10);
                m_state->incoming.insert(m_state->incoming.end(), static_cast<std::size_t>(missing), 0.0f);
                m_state->position += missing;
            } else if (at < m_state->position) {
                skip = static_cast<std::size_t>(
                    std::min<long long>(m_state->position - at, static_cast<long long>(samples.size())));
            }
            m_state->incoming.insert(m_state->incoming.end(), samples.begin() + static_cast<std::ptrdiff_t>(skip),
                                     samples.end());
            m_state->position += static_cast<long long>(samples.size() - skip);
        }
        // After the stream's lock is released: `poke` takes the worker's lock, and the worker
        // takes that one first and the stream's second. Holding both in the opposite order could
        // deadlock.
        m_worker->poke();
    }

    void finish(std::function<void(RecognitionResult)> done) override
    {
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->finishing || m_state->cancelled)
                return;
            // Set together with `done`, so the worker does not see a finishing stream without its
            // callback. Later audio is refused from here on, which fixes the end of the stream.
            m_state->finishing = true;
            m_state->done = std::move(done);
        }
        m_worker->poke();
    }

    // Answers a pending `finish` straight from the calling thread, without waiting for a reading
    // in progress. Moving `done` out under the lock keeps `finishLive` from calling it too.
    void cancel() override
    {
        std::function<void(RecognitionResult)> done;
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->cancelled || m_state->answered)
                return;
            m_state->cancelled = true;
            done = std::move(m_state->done);
        }
        if (done)
            done(failure(cancelledError()));
        m_worker->poke();
    }

    std::int64_t waiting() const override
    {
        // What `take` has not fetched yet; the gaps filled with silence are counted as well.
        std::lock_guard guard(m_state->lock);
        return static_cast<std::int64_t>(m_state->incoming.size());
    }

private:
    std::shared_ptr<DeviceTranscriber::Worker> m_worker;
    std::shared_ptr<LiveState> m_state;
};

} // namespace

DeviceTranscriber::DeviceTranscriber(Config config) : m_worker(std::make_shared<Worker>(std::move(config)))
{
    // A plain pointer is enough, since the destructor joins the thread before it gives up the
    // worker.
    m_worker->thread = std::thread([w = m_worker.get()] { w->run(); });
}

DeviceTranscriber::~DeviceTranscriber()
{
    {
        // Set under the lock, so it cannot fall between the worker's check and its going to sleep,
        // where the wake would be lost.
        std::lock_guard guard(m_worker->lock);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_all();
    m_worker->thread.join();
    m_worker->stopPreparing.cancel();
    if (m_worker->preparing.joinable())
        m_worker->preparing.join();
    // Whatever still waits for an answer gets one.
    for (const auto& job : m_worker->files)
        if (job->done)
            job->done(failure(cancelledError()));
    // Both threads have ended by now, so the lists are read without the worker's lock. The
    // streams' own locks are still needed, as their handles may be in use on other threads.
    for (const auto& weak : m_worker->lives) {
        auto live = weak.lock();
        if (!live)
            continue;
        std::function<void(RecognitionResult)> done;
        {
            std::lock_guard guard(live->lock);
            if (live->answered)
                continue;
            live->cancelled = true;
            done = std::move(live->done);
        }
        if (done)
            done(failure(cancelledError()));
    }
}

QString DeviceTranscriber::engineName() const { return QString::fromLatin1(name); }

QStringList DeviceTranscriber::supportedLocales() const { return locales(); }

SpeechModelState DeviceTranscriber::modelState() const
{
    if (m_worker->prepareRunning)
        return m_worker->preparingState;
    // One of an earlier version is ready too: the worker brings it up to date, in seconds, before reading it.
    if (const ModelStore store(m_worker->folder()); store.ready() || store.repairable())
        return SpeechModelState::ready;
    // A failure shows only while there is no usable model on disk; a cancelled preparation counts
    // as missing.
    return m_worker->preparingState == SpeechModelState::failed ? SpeechModelState::failed : SpeechModelState::missing;
}

void DeviceTranscriber::prepareModel(std::function<void(const SpeechModelProgress&)> progress,
                                     std::function<void(Result<void>)> done, CancelToken cancel)
{
    // Preparing takes minutes and a thread of its own, so that takes are not held up meanwhile.
    // It stops early when the caller cancels or the engine goes away.
    if (m_worker->prepareRunning.exchange(true)) {
        if (done)
            done(failure(Error::plain(QStringLiteral("The speech model is being prepared already."))));
        return;
    }
    // The previous thread has done its work but may not be joined yet, and assigning to a joinable
    // std::thread ends the program.
    if (m_worker->preparing.joinable())
        m_worker->preparing.join();
    // A new token for each run, since the last one may have been cancelled.
    m_worker->stopPreparing = CancelToken();
    m_worker->preparingState = SpeechModelState::downloading;
    m_worker->preparing = std::thread([w = m_worker.get(), own = m_worker->stopPreparing,
                                       progress = std::move(progress), done = std::move(done), cancel]() mutable {
        Result<void> prepared = ModelStore(w->folder())
                                    .prepare(
                                        [&](const SpeechModelProgress& p) {
                                            // The caller's token is looked at when progress is
                                            // reported, so cancelling takes effect with the next
                                            // report.
                                            if (cancel.isCancelled())
                                                own.cancel();
                                            w->preparingState = p.state;
                                            if (progress)
                                                progress(p);
                                        },
                                        own);
        // The outcome is stored before `prepareRunning` falls, and both before `done` runs, so a
        // callback that asks for `modelState` gets the settled answer.
        w->preparingState = prepared ? SpeechModelState::ready
                            : isTranscriberError(prepared.error(), TranscriberCode::cancelled)
                                ? SpeechModelState::missing
                                : SpeechModelState::failed;
        w->prepareRunning = false;
        if (!prepared)
            Log::write(QStringLiteral("speech: the model could not be prepared: ") + prepared.error().message);
        if (done)
            done(std::move(prepared));
    });
}

void DeviceTranscriber::transcribeFile(const QString& path, const QString& locale, CancelToken cancel,
                                       std::function<void(RecognitionResult)> done)
{
    auto job = std::make_shared<FileJob>();
    job->path = path;
    m_worker->enqueue(std::move(job), locale, std::move(cancel), std::move(done));
}

void DeviceTranscriber::transcribeSamples(std::vector<float> samples, const QString& locale, CancelToken cancel,
                                          std::function<void(RecognitionResult)> done)
{
    auto job = std::make_shared<FileJob>();
    // Set even when the vector is empty, so the job does not go looking for a file.
    job->samples = std::move(samples);
    m_worker->enqueue(std::move(job), locale, std::move(cancel), std::move(done));
}

std::unique_ptr<LiveRecognition> DeviceTranscriber::live(const QString& locale, LiveCallbacks callbacks)
{
    auto state = std::make_shared<LiveState>();
    state->callbacks = std::move(callbacks);
    {
        // Listed before it is opened, so `hearing` counts it at once and idle memory is not
        // released while it waits.
        std::lock_guard guard(m_worker->lock);
        m_worker->lives.push_back(state);
    }
    // The stream is opened on the worker, which owns the model; audio queues up meanwhile.
    m_worker->post([w = m_worker.get(), state, locale, asked = std::chrono::steady_clock::now()] {
        if (auto f = w->open(state->stream, locale)) {
            state->failed = std::move(f);
            return;
        }
        if (state->callbacks.onStarted)
            state->callbacks.onStarted(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    });
    return std::make_unique<DeviceLive>(m_worker, std::move(state));
}

// Loads the model ahead of the first take and blocks until the worker has done so. Not to be
// called from a callback on the worker thread, which would wait for a chore that it alone can run.
Result<void> DeviceTranscriber::load()
{
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<void>> outcome;
    m_worker->post([&] {
        Result<void> loaded = m_worker->ensureLoaded();
        // Held while notifying: the caller cannot wake up, return and destroy the mutex and the
        // condition before the worker has signalled.
        std::lock_guard guard(m);
        outcome = std::move(loaded);
        cv.notify_one();
    });
    std::unique_lock guard(m);
    cv.wait(guard, [&] { return outcome.has_value(); });
    return *outcome;
}

} // namespace tolva::recognizer
