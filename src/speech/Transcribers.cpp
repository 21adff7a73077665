/*
 * Settles which locale to ask the engine for and turns its callback answers into results a caller
 * can wait for. A locale goes through `resolveLocale`, which compares identifiers in their
 * underscore form, and then into `transcribe`; that blocks for the answer and either maps the
 * error to this namespace's codes or trims the recognition into a `Transcript`. `warm` calls the
 * engine directly with generated samples on a background thread and, when a model that was ready
 * stops being so, starts its preparation again. No state is kept here between calls.
 */
#include "speech/Transcribers.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "platform/AudioFiles.h"

#include <QLocale>

#include <chrono>
#include <future>

namespace tolva {

namespace TranscriberError {

Error unsupported(const QString& locale)
{
    return {domain, unsupportedLocale,
            QStringLiteral("Transcription does not support the ") + locale + QStringLiteral(" locale.")};
}

Error noAudio() { return {domain, noAudioTrack, AudioFileError::noNarrationMessage}; }

Error notAvailable()
{
    return {domain, unavailable, QStringLiteral("On-device transcription is not available on this computer.")};
}

bool is(const Error& error, Code code) { return error.is(domain, code); }

} // namespace TranscriberError

namespace Transcribers {
namespace {

/// The region most people of a language speak in, where the engine offers several.
QString mainRegion(const QString& language)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("en"), QStringLiteral("en_US")}, {QStringLiteral("de"), QStringLiteral("de_DE")},
        {QStringLiteral("es"), QStringLiteral("es_ES")}, {QStringLiteral("fr"), QStringLiteral("fr_FR")},
        {QStringLiteral("it"), QStringLiteral("it_IT")}, {QStringLiteral("pt"), QStringLiteral("pt_BR")},
        {QStringLiteral("zh"), QStringLiteral("zh_CN")}, {QStringLiteral("ja"), QStringLiteral("ja_JP")},
        {QStringLiteral("ko"), QStringLiteral("ko_KR")},
    };
    // A language outside the table gives an empty string, which `resolveLocale` tests for before
    // it uses the region.
    return table.value(language);
}

/// Translates the engine's and the reader's errors into the ones callers test for; the rest pass as they are.
Error translated(const Error& error)
{
    if (error.is(AudioFileError::domain, AudioFileError::noNarration))
        return TranscriberError::noAudio();
    // Only domain and code change, so that `TranscriberError::is` recognises the error; the
    // engine's message is kept.
    if (isTranscriberError(error, TranscriberCode::unsupportedLocale))
        return {TranscriberError::domain, TranscriberError::unsupportedLocale, error.message};
    return error;
}

/// A second of faint noise: enough for the model to run every network once.
std::vector<float> faintNoise()
{
    std::vector<float> noise(16000);
    std::uint32_t seed = 271828;
    for (auto& s : noise) {
        // The seed is fixed, so each warming hears the same samples. The unsigned arithmetic wraps
        // by definition, and the sequence relies on that.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; divided by 2^24 they lie from 0
        // to just under 1. Taking off a half and scaling by 2e-4 gives samples between -0.0001 and
        // 0.0001.
        s = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2e-4f;
    }
    return noise;
}

} // namespace

QString canonical(QString identifier) { return identifier.replace(QLatin1Char('-'), QLatin1Char('_')); }

QString systemLocale()
{
    // LC_ALL, then LC_MESSAGES, then LANG, as the C library reads them; "C" and "POSIX" name no language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        // Cuts the encoding, then the modifier: "de_DE.UTF-8" and "de_DE@euro" both become
        // "de_DE".
        value = value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        if (value.isEmpty())
            continue;
        // Leaves the loop instead of trying the next variable: LC_ALL=C with LANG=de_DE.UTF-8
        // gives "en_US", because the earlier variable overrides the later one.
        if (value == QLatin1String("C") || value == QLatin1String("POSIX"))
            break;
        return value;
    }
    return QStringLiteral("en_US");
}

QString resolveLocale(const std::optional<QString>& preferred, const QStringList& supported, const QString& system)
{
    QStringList known;
    known.reserve(supported.size());
    for (const QString& id : supported)
        known << canonical(id);
    QStringList candidates;
    if (preferred)
        candidates << *preferred;
    candidates << system << QStringLiteral("en_US");
    // Each candidate goes through all three steps before the next is tried, so a preferred
    // language beats an exact match for the system's. With "de-AT" preferred, "en_US" as the
    // system's and "en_US", "de_CH" supported, "de_AT" and "de_DE" are not found, and the prefix
    // "de_" gives "de_CH".
    for (const QString& candidate : candidates) {
        const QString id = canonical(candidate);
        if (known.contains(id))
            return id;
        const QStringList pieces = id.split(QLatin1Char('_'), Qt::SkipEmptyParts);
        const QString language = pieces.isEmpty() ? id : pieces.first();
        if (const QString region = mainRegion(language); !region.isEmpty() && known.contains(region))
            return region;
        const QString prefix = language + QLatin1Char('_');
        // The underscore in the prefix keeps a short language code from matching a longer one that
        // begins the same. Among several variants the order of `supported` decides.
        for (const QString& k : known)
            if (k.startsWith(prefix))
                return k;
    }
    return QStringLiteral("en_US");
}

Transcript transcript(const Recognition& heard, const QString& engineName)
{
    Transcript t;
    t.version = 1;
    t.engine = engineName;
    t.locale = heard.locale;
    t.duration = heard.duration;
    QStringList texts;
    for (const SpokenSegment& s : heard.segments) {
        const QString text = s.text.trimmed();
        // Blank segments are dropped from both lists, so the joined text gets no doubled spaces.
        if (text.isEmpty())
            continue;
        t.segments.push_back({s.start, s.end, text});
        texts << text;
    }
    for (const SpokenWord& w : heard.words) {
        const QString text = w.text.trimmed();
        if (!text.isEmpty())
            t.words.push_back({w.start, w.end, text});
    }
    t.text = texts.join(QLatin1Char(' '));
    return t;
}

Result<Transcript> transcribe(Transcriber& engine, const Path& audio, const QString& locale, CancelToken cancel)
{
    // The promise is shared with the callback, which may run on another thread, so it lives until
    // the callback is gone.
    auto answer = std::make_shared<std::promise<RecognitionResult>>();
    auto future = answer->get_future();
    engine.transcribeFile(audio, canonical(locale), std::move(cancel),
                          [answer](RecognitionResult r) { answer->set_value(std::move(r)); });
    RecognitionResult heard = future.get();
    if (!heard)
        return failure(translated(heard.error()));
    return transcript(*heard, engine.engineName());
}

void warm(std::shared_ptr<Transcriber> engine, std::function<void(Result<void>)> done)
{
    if (!engine)
        return;
    // Warming only reads: a quit does not wait for it.
    runReadingInBackground([engine = std::move(engine), done = std::move(done)] {
        // Read before the samples go in, since the attempt itself can change the state; the
        // comparison after a failure needs the earlier value.
        const bool wasReady = engine->modelState() == SpeechModelState::ready;
        const auto started = std::chrono::steady_clock::now();
        std::promise<RecognitionResult> answer;
        engine->transcribeSamples(faintNoise(), QStringLiteral("en_US"), {},
                                  [&](RecognitionResult r) { answer.set_value(std::move(r)); });
        const RecognitionResult heard = answer.get_future().get();
        if (heard) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            Log::write(QStringLiteral("speech: ready in %1 ms").arg(ms.count()));
            if (done)
                done({});
            return;
        }
        Log::write(QStringLiteral("speech: not ready: ") + heard.error().message);
        // The model was in place and did not load: the engine has let it go, and it is made again.
        if (wasReady && engine->modelState() != SpeechModelState::ready) {
            Log::write(QStringLiteral("speech: preparing the model anew"));
            // The closure must not hold the engine: it runs on a thread the engine joins.
            engine->prepareModel({},
                                 [done](Result<void> prepared) {
                                     if (prepared)
                                         Log::write(QStringLiteral("speech: the model was prepared anew"));
                                     if (done)
                                         done(prepared);
                                 },
                                 {});
            // From here the preparation's callback reports to `done`; going on would report a
            // second time, with the old error.
            return;
        }
        if (done)
            done(failure(heard.error()));
    });
}

} // namespace Transcribers
} // namespace tolva
