/*
 * Checks how live audio becomes a transcript, with a scripted engine in place of a real
 * recogniser. Buffers made by the test go through LiveTranscript to the engine's stream, which
 * stores the samples and the finish callback, and the test then answers with words of its
 * choosing. The outcome's verdict says whether the live words stand or the audio file must be read
 * instead, and why. A test calls finish() before answer(), because answer() needs the callback
 * that finish() leaves behind. The last tests check locale choice and the building of a transcript
 * without any stream.
 */
#include "speech/LiveTranscript.h"
#include "speech/Transcribers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>

namespace tolva {
namespace {

using namespace std::chrono_literals;

/// An engine that keeps what a live stream was given and answers with the words the test scripted.
class ScriptedEngine final : public Transcriber {
public:
    // The stream keeps nothing itself: it writes into its engine through a raw pointer, so the
    // engine must outlive it. Two streams fed from one engine would mix their samples and
    // overwrite each other's pending callback.
    struct Stream final : LiveRecognition {
        ScriptedEngine* owner;
        explicit Stream(ScriptedEngine* o) : owner(o) {}
        void append(std::span<const float> samples, double time) override
        {
            std::lock_guard lock(owner->mutex);
            owner->times.push_back(time);
            owner->samples.insert(owner->samples.end(), samples.begin(), samples.end());
        }
        // Only stores the callback. The recognition stays open until the test calls answer() or
        // the stream is cancelled, so a test decides when the result arrives.
        void finish(std::function<void(RecognitionResult)> done) override
        {
            std::lock_guard lock(owner->mutex);
            owner->pending = std::move(done);
        }
        void cancel() override
        {
            // The callback is taken out under the lock and called after the lock is released. The
            // mutex is not recursive, so a callback that came back into the stream would otherwise
            // deadlock.
            std::function<void(RecognitionResult)> done;
            {
                std::lock_guard lock(owner->mutex);
                done = std::move(owner->pending);
            }
            // Without an earlier finish() there is no callback, and cancelling reports nothing.
            if (done)
                done(failure(transcriberError(TranscriberCode::cancelled, QStringLiteral("cancelled"))));
        }
        // The backlog in samples at the engine's rate: everything given minus what the test has
        // marked as taken. As `taken` starts at 0, a test that never moves it makes the engine
        // look as if it had read nothing.
        std::int64_t waiting() const override
        {
            std::lock_guard lock(owner->mutex);
            return static_cast<std::int64_t>(owner->samples.size()) - owner->taken;
        }
    };

    [[nodiscard]] QString engineName() const override { return QStringLiteral("scripted"); }
    // The tests' locale requests resolve against this list: "en-GB" becomes en_GB, "de_AT" becomes
    // de_DE, and "en" becomes en_US although en_GB stands before it.
    [[nodiscard]] QStringList supportedLocales() const override { return {"de_DE", "en_GB", "en_US"}; }
    [[nodiscard]] SpeechModelState modelState() const override { return state; }
    // Neither callback is ever called, so a test that waited for the model to be prepared would
    // wait in vain. The two transcribe methods below are silent in the same way.
    void prepareModel(std::function<void(const SpeechModelProgress&)>, std::function<void(Result<void>)>,
                      CancelToken) override
    {
    }
    void transcribeFile(const QString&, const QString&, CancelToken, std::function<void(RecognitionResult)>) override {}
    void transcribeSamples(std::vector<float>, const QString&, CancelToken,
                           std::function<void(RecognitionResult)>) override
    {
    }
    // Keeps the locale and the callbacks so that a test can check the one and fire the other. A
    // locale still empty afterwards shows that no stream was opened.
    [[nodiscard]] std::unique_ptr<LiveRecognition> live(const QString& l, LiveCallbacks c) override
    {
        locale = l;
        callbacks = std::move(c);
        return std::make_unique<Stream>(this);
    }

    /// Answers the pending finish with `words`.
    void answer(std::vector<SpokenWord> words)
    {
        // The words become one segment from the first start to the last end, with their texts
        // joined by single spaces. An empty list gives no segment and an empty text, which is how
        // a test plays an engine that heard nothing.
        Recognition r;
        r.words = words;
        QStringList texts;
        for (const auto& w : words)
            texts << w.text;
        r.text = texts.join(QLatin1Char(' '));
        if (!words.empty())
            r.segments = {{words.front().start, words.back().end, r.text}};
        r.locale = locale;
        std::function<void(RecognitionResult)> done;
        {
            std::lock_guard lock(mutex);
            // The duration follows from the samples received at 16 kHz, so 16000 of them make 1.0
            // s, whatever times the scripted words carry.
            r.duration = samples.size() / 16000.0;
            done = std::move(pending);
        }
        // This assertion leaves only answer(), not the calling test. If finish() never reached the
        // stream, the test goes on and fails again when its outcome does not come.
        ASSERT_TRUE(done);
        done(std::move(r));
    }

    SpeechModelState state = SpeechModelState::ready;
    std::mutex mutex;
    QString locale;
    LiveCallbacks callbacks;
    // One entry for each append() call on the stream, not one for each sample.
    std::vector<double> times;
    std::vector<float> samples;
    std::int64_t taken = 0; ///< of `samples`, those the engine has taken in to read
    std::function<void(RecognitionResult)> pending;
};

/// Buffers of 10 ms at 48 kHz, one after another, from `start`.
struct Capture {
    // A start other than zero, so that a test can tell times counted from the first buffer from
    // times on the capture's own clock.
    double start = 100.0;
    // Frames handed out so far. It sets the next buffer's time and is the total that tests pass to
    // finish().
    std::int64_t frames = 0;
    std::vector<float> buffer = std::vector<float>(480, 0.0f);

    // The shift moves only this buffer's time stamp, while the frame count goes on as usual. With
    // a shift of 0.006 the second buffer is stamped 100.016 instead of 100.010.
    LiveFeed::Buffer next(double shift = 0.0)
    {
        LiveFeed::Buffer b{start + double(frames) / 48000 + shift, buffer, 48000, 480};
        frames += 480;
        return b;
    }
};

std::optional<LiveOutcome> outcomeOf(const Task<std::optional<LiveOutcome>>& task)
{
    // A timeout and a cancelled transcript both return nullopt, but only the timeout records a
    // failure. Tests that expect no outcome rely on that difference.
    const auto value = task.wait(5s);
    EXPECT_TRUE(value.has_value()) << "the outcome never came";
    return value ? *value : std::nullopt;
}

TEST(LiveTranscript, ResamplesToTheEngineRateKeepingTimes)
{
    // A tone burst at 0.5 s in 48 kHz buffers must reach the engine at 0.5 s, a third as many samples.
    auto engine = std::make_shared<ScriptedEngine>();
    auto live = LiveTranscript::live(engine, QStringLiteral("en-GB"));
    live->start();
    Capture capture;
    // A hundred buffers of 480 frames make 48000 frames, one second.
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < 480; ++k) {
            // The position comes from the running count, so the tone keeps its phase across
            // buffers. The buffer must be filled before next(), which moves the count on.
            const std::int64_t n = capture.frames + k;
            capture.buffer[std::size_t(k)] =
                n >= 24000 && n < 24000 + 4800 ? float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * n / 48000)) : 0.f;
        }
        live->append(capture.next());
    }
    auto task = live->finish(capture.frames);
    EXPECT_EQ(engine->locale, QStringLiteral("en_GB"));
    // Read as soon as finish() returns, so all converted samples must have reached the stream by
    // then, including any the converter held back.
    ASSERT_EQ(engine->samples.size(), 16000u);
    EXPECT_DOUBLE_EQ(engine->times.front(), 0.0);
    std::size_t first = 0;
    // The threshold is a tenth of the tone's amplitude, so faint ripple from the converter ahead
    // of the burst does not count as its start.
    while (first < engine->samples.size() && std::abs(engine->samples[first]) < 0.05f)
        ++first;
    EXPECT_NEAR(first / 16000.0, 0.5, 0.001);
    double power = 0;
    // The burst covers samples 8000 to 9599. The window stays 100 samples inside each end, away
    // from the converter's edges, and its 1400 samples hold whole half-cycles of 1 kHz, so a sine
    // of amplitude 0.5 should average 0.5² / 2 = 0.125.
    for (std::size_t i = 8000 + 100; i < 8000 + 1500; ++i)
        power += double(engine->samples[i]) * engine->samples[i];
    EXPECT_NEAR(power / 1400, 0.125, 0.01) << "a 1 kHz tone passes at its level";

    engine->answer({{0.5, 0.6, QStringLiteral("Beep.")}});
    const auto outcome = outcomeOf(task);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->verdict(), LiveVerdict::use());
    // `frames` counts at the capture's rate and `out` at the engine's, hence three to one.
    EXPECT_EQ(outcome->fed.frames, 48000);
    EXPECT_EQ(outcome->fed.out, 16000);
    ASSERT_TRUE(outcome->transcript);
    EXPECT_EQ(outcome->transcript->engine, QStringLiteral("scripted"));
    EXPECT_EQ(outcome->transcript->text, QStringLiteral("Beep."));
    EXPECT_EQ(outcome->transcript->locale, QStringLiteral("en_GB"));
}

TEST(LiveTranscript, BuffersBeforeTheStartAreKept)
{
    auto engine = std::make_shared<ScriptedEngine>();
    auto live = LiveTranscript::live(engine, std::nullopt);
    Capture capture;
    for (int i = 0; i < 30; ++i)
        live->append(capture.next());
    auto task = live->finish(capture.frames); // starts it
    // Each 480-frame buffer becomes 160 samples, and none may be lost for having come before the
    // stream existed.
    EXPECT_EQ(engine->samples.size(), 30u * 160u);
    engine->answer({});
    const auto outcome = outcomeOf(task);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->verdict(), LiveVerdict::fileInstead(QStringLiteral("no words")));
}

TEST(LiveTranscript, TheFirstProblemClosesTheFeed)
{
    struct Case {
        const char* name;
        double shift;
        int rate;
        bool dropSamples;
        const char* reason;
    };
    // The cases bracket the timing tolerance between 4 and 6 ms, late and early alike. A null
    // reason means that the live words stand.
    const Case cases[] = {
        {"4 ms late is on time", 0.004, 48000, false, nullptr},
        {"6 ms late", 0.006, 48000, false, "a gap in the audio"},
        {"6 ms early", -0.006, 48000, false, "a gap in the audio"},
        {"another rate", 0.0, 44100, false, "the audio format changed"},
        {"not float samples", 0.0, 48000, true, "the audio format changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = std::make_shared<ScriptedEngine>();
        auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
        live->start();
        Capture capture;
        live->append(capture.next());
        LiveFeed::Buffer odd = capture.next(c.shift);
        odd.rate = c.rate;
        if (c.dropSamples)
            odd.samples = {};
        live->append(odd);
        live->append(capture.next(c.shift)); // ignored once closed, and on time again when not
        auto task = live->finish(capture.frames);
        // The engine answers with a word in every case, so "no words" cannot be the cause of a
        // rejection.
        engine->answer({{0.0, 0.01, QStringLiteral("word")}});
        const auto outcome = outcomeOf(task);
        ASSERT_TRUE(outcome);
        if (c.reason) {
            EXPECT_EQ(outcome->verdict(), LiveVerdict::fileInstead(QString::fromLatin1(c.reason)));
            // Only the first buffer counts: neither the odd one nor the one after it is received.
            // The feed is then also short of frames, yet the verdict names the problem that closed
            // it.
            EXPECT_EQ(outcome->notes.received, 480);
        } else {
            EXPECT_EQ(outcome->verdict(), LiveVerdict::use());
        }
    }
}

TEST(LiveTranscript, ARateWithoutConverterIsNamed)
{
    auto engine = std::make_shared<ScriptedEngine>();
    auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
    // The very first buffer has the unsupported rate, so the reason is the missing converter and
    // not a change of format.
    live->append({0.0, std::vector<float>(441, 0.f), 44100, 441});
    auto task = live->finish(441);
    // The engine hears nothing here, yet the converter's error must win over "no words".
    engine->answer({});
    const auto outcome = outcomeOf(task);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->verdict(), LiveVerdict::fileInstead(QStringLiteral("no converter from 44100 Hz to 16000 Hz")));
}

TEST(LiveTranscript, TheVerdictTakesTheFirstRuleThatApplies)
{
    const auto v = [](std::optional<QString> error, bool gap, bool format, bool behind, std::int64_t fed,
                      std::int64_t appended, std::optional<QString> text) {
        return LiveTranscript::verdict(error, gap, format, behind, fed, appended, text).reason;
    };
    // Each call down to the frame count clears the condition that won before it and leaves the
    // later ones set, which proves the order: error, format, gap, behind, frame count. The text is
    // "x" in these calls, so the order between a short count and missing words is not covered.
    EXPECT_EQ(v(QStringLiteral("boom"), true, true, true, 1, 2, QStringLiteral("x")), QStringLiteral("boom"));
    EXPECT_EQ(v({}, true, true, true, 1, 2, QStringLiteral("x")), QStringLiteral("the audio format changed"));
    EXPECT_EQ(v({}, true, false, true, 1, 2, QStringLiteral("x")), QStringLiteral("a gap in the audio"));
    EXPECT_EQ(v({}, false, false, true, 1, 2, QStringLiteral("x")), QStringLiteral("behind"));
    EXPECT_EQ(v({}, false, false, false, 479, 480, QStringLiteral("x")), QStringLiteral("heard 479 of 480 frames"));
    // Text made only of white space counts as no words, just like no text at all.
    EXPECT_EQ(v({}, false, false, false, 480, 480, QStringLiteral(" \n")), QStringLiteral("no words"));
    EXPECT_EQ(v({}, false, false, false, 480, 480, std::nullopt), QStringLiteral("no words"));
    EXPECT_EQ(LiveTranscript::verdict({}, false, false, false, 480, 480, QStringLiteral("Hi.")), LiveVerdict::use());
}

TEST(LiveTranscript, AnEngineThatFallsTooFarBehindWhileListeningSendsTheTakeToTheFile)
{
    // The limit counts the buffers' worth that wait for the engine while it listens. One that takes in all it is
    // given keeps every buffer; one that takes in a few seconds at a time keeps them too, though the sound server
    // hands over a buffer of a single frame now and then; one that stops taking anything is given up on once
    // `defaultLimit` buffers wait, and the file is read instead.
    enum class Engine { takesEverything, takesInWindows, stopsTaking };
    for (const Engine kind : {Engine::takesEverything, Engine::takesInWindows, Engine::stopsTaking}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto engine = std::make_shared<ScriptedEngine>();
        auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
        live->start();
        Capture capture;
        const std::vector<float> oneFrame(1, 0.0f);
        // Runs well past the limit, so an engine that takes nothing is sure to reach it.
        const int buffers = LiveFeed::defaultLimit + 200;
        for (int i = 0; i < buffers; ++i) {
            live->append(capture.next());
            if (kind == Engine::takesInWindows && i % 10 == 9) {
                // Built by hand because next() always hands out 480 frames. The count must grow by
                // this one frame too, or the total given to finish() would not match what was fed.
                live->append({capture.start + double(capture.frames) / 48000, oneFrame, 48000, 1});
                capture.frames += 1;
            }
            // Here the test plays the engine's reading side between buffers, under the same lock
            // that waiting() uses.
            std::lock_guard lock(engine->mutex);
            const auto given = static_cast<std::int64_t>(engine->samples.size());
            // The windowed engine lets 80000 samples gather, five seconds or about 500 full
            // buffers, and then takes them all at once. The one that stops taking leaves `taken`
            // at 0.
            if (kind == Engine::takesEverything ||
                (kind == Engine::takesInWindows && given - engine->taken >= 5 * 16000))
                engine->taken = given;
        }
        auto finished = live->finish(capture.frames);
        engine->answer({{0.1, 0.4, QStringLiteral("hello")}});
        const auto outcome = outcomeOf(finished);
        ASSERT_TRUE(outcome);
        if (kind == Engine::stopsTaking) {
            EXPECT_TRUE(outcome->notes.behind);
            // The buffer that found the limit reached was dropped, and nothing after it was taken.
            EXPECT_GE(outcome->notes.received, std::int64_t(LiveFeed::defaultLimit) * 480);
            // Allows two buffers of slack above the limit, so the test does not depend on the
            // exact buffer at which the feed closes.
            EXPECT_LE(outcome->notes.received, std::int64_t(LiveFeed::defaultLimit + 2) * 480);
            EXPECT_EQ(outcome->verdict(), LiveVerdict::fileInstead(QStringLiteral("behind")));
        } else {
            EXPECT_FALSE(outcome->notes.behind);
            // Includes the single-frame buffers, so none of them was dropped.
            EXPECT_EQ(outcome->notes.received, capture.frames);
            EXPECT_EQ(outcome->verdict(), LiveVerdict::use()) << outcome->verdict().reason.toStdString();
        }
    }
}

TEST(LiveTranscript, FinishTwiceGivesTheSameOutcomeAndCancelGivesNone)
{
    auto engine = std::make_shared<ScriptedEngine>();
    auto live = LiveTranscript::live(engine, QStringLiteral("en_US"));
    Capture capture;
    live->append(capture.next());
    auto first = live->finish(480);
    // The different frame count must have no effect, since the first finish() already settled the
    // outcome.
    auto second = live->finish(999);
    EXPECT_EQ(first.state(), second.state());
    live->cancel();
    EXPECT_EQ(outcomeOf(first), std::nullopt);
    EXPECT_EQ(outcomeOf(second), std::nullopt);

    auto never = LiveTranscript::live(engine, QStringLiteral("en_US"));
    never->cancel();
    // Starting after a cancel must not bring the transcript back. Nothing answers the engine here,
    // so finish() has to yield its empty outcome unaided.
    never->start();
    EXPECT_EQ(outcomeOf(never->finish(0)), std::nullopt);
}

TEST(LiveTranscript, AMissingModelIsNamedAndNothingListens)
{
    auto engine = std::make_shared<ScriptedEngine>();
    engine->state = SpeechModelState::missing;
    auto live = LiveTranscript::live(engine, QStringLiteral("de_AT"));
    Capture capture;
    live->append(capture.next());
    // There is no answer() call: with the model missing, the outcome must come without the engine.
    // The reason names de_DE, the locale chosen for de_AT, not the one asked for.
    const auto outcome = outcomeOf(live->finish(480));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->verdict(),
              LiveVerdict::fileInstead(QStringLiteral("the de_DE model is not on this computer yet")));
    EXPECT_TRUE(engine->locale.isEmpty());
}

TEST(LiveTranscript, FinalWordsAreAnnouncedWithTheChosenLocale)
{
    auto engine = std::make_shared<ScriptedEngine>();
    auto live = LiveTranscript::live(engine, QStringLiteral("en"));
    std::vector<QString> heard;
    int words = 0;
    live->setOnWords([&] { ++words; });
    live->setOnText(
        [&](const QString& text, const QString& locale) { heard.push_back(text + QLatin1Char('/') + locale); });
    live->start();
    // The engine holds these callbacks only once start() has opened the stream, so this must come
    // after it.
    engine->callbacks.onFinalWords({{0, 0.2, QStringLiteral("Hello")}, {0.2, 0.4, QStringLiteral("there.")}});
    // A batch holding only a blank word must announce nothing, so both counts below stay at one.
    // `words` counts announcements: the two words above arrived as one.
    engine->callbacks.onFinalWords({{0.5, 0.5, QStringLiteral(" ")}});
    EXPECT_EQ(words, 1);
    EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("Hello there./en_US")});
    // `heard` and `words` are declared after `live` and are destroyed before it, so the transcript
    // is cancelled while the variables its callbacks refer to still exist.
    live->cancel();
}

TEST(Transcribers, ResolvesTheLocale)
{
    struct Case {
        std::optional<QString> preferred;
        QStringList supported;
        QString system;
        QString expected;
    };
    // A hyphen is read as an underscore. When the exact region is missing, the language's main
    // region wins over list order: de_AT takes de_DE although de_CH comes first, and en_NZ takes
    // en_US over en_AU. Without a preference the system's locale is tried, and en_US is the last
    // resort, even when nothing is supported.
    const Case cases[] = {
        {QStringLiteral("fr-CA"), {"fr-CA", "fr_FR"}, "en_US", "fr_CA"},
        {QStringLiteral("de_AT"), {"de_CH", "de_DE"}, "en_US", "de_DE"},
        {QStringLiteral("nl_BE"), {"nl_NL"}, "en_US", "nl_NL"},
        {QStringLiteral("pt"), {"pt_BR", "pt_PT"}, "en_US", "pt_BR"},
        {QStringLiteral("en_NZ"), {"en_AU", "en_GB", "en_US"}, "en_US", "en_US"},
        {std::nullopt, {"en_US", "fr_FR"}, "sv_SE", "en_US"},
        {QStringLiteral(""), {"en_US", "fr_FR"}, "fr_BE", "fr_FR"},
        {QStringLiteral("sv_FI"), {}, "sv_SE", "en_US"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transcribers::resolveLocale(c.preferred, c.supported, c.system), c.expected)
            << c.preferred.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(Transcribers, TheTranscriptKeepsTheEnginesTimesAndSkipsEmptyTexts)
{
    Recognition r;
    // Texts are trimmed before joining, so " One two. " and "Three." meet with one space. The
    // blank segment disappears and adds no second space.
    r.segments = {{0.1, 1.0, QStringLiteral(" One two. ")},
                  {1.2, 1.3, QStringLiteral("  ")},
                  {1.5, 2.0, QStringLiteral("Three.")}};
    r.words = {{0.1, 0.5, QStringLiteral("One")},
               {0.5, 1.0, QStringLiteral("two.")},
               {1.2, 1.3, QStringLiteral(" ")},
               {1.5, 2.0, QStringLiteral("Three.")}};
    r.duration = 2.5;
    r.locale = QStringLiteral("en_US");
    const Transcript t = Transcribers::transcript(r, QStringLiteral("engine"));
    EXPECT_EQ(t.text, QStringLiteral("One two. Three."));
    EXPECT_EQ(t.segments.size(), 2u);
    ASSERT_EQ(t.words.size(), 3u);
    // This was the fourth word given; it moves up past the blank one with its times unchanged.
    EXPECT_EQ(t.words[2], (Transcript::Word{1.5, 2.0, QStringLiteral("Three.")}));
    EXPECT_EQ(t.engine, QStringLiteral("engine"));
    EXPECT_EQ(t.version, 1);
    // The duration comes from the recognition, not from the last word, which ends at 2.0.
    EXPECT_DOUBLE_EQ(t.duration, 2.5);
}

} // namespace
} // namespace tolva
