/*
 * Turns the folder of a closed take into a finished capture with words, marks, a session manifest
 * and closing stamps. The stages run in a fixed order over one shared record, where each leaves
 * what later ones read, such as the transcript, the spoken route and the text to deliver. Shaping
 * is asked for as soon as the words are known and awaited after the session is written, so the two
 * overlap. Many failures are logged and worked round, but a take whose closing stamps, session or
 * final stamps cannot be written is handed back as not ready.
 */
#include "dictation/Finalizer.h"

#include "agents/CaptureSeal.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Time.h"
#include "dictation/TakeMeta.h"
#include "dictation/TakeNotes.h"
#include "dictation/WordChooser.h"
#include "library/KeepAudio.h"
#include "records/CaptureMeta.h"
#include "records/SessionManifest.h"
#include "records/TakePause.h"

#include <QDateTime>

namespace tolva {
namespace {

// Logs the failure and also leaves its message in the folder's metadata, so the reason stays with
// the capture.
void stampFailed(const Path& dir, const Error& error)
{
    Log::failed(QStringLiteral("dictation: transcription failed"), error);
    CaptureMeta::stampTranscriptFailed(dir, error.message);
}

} // namespace

/// What the stages of one folder's finalizing hand on to each other.
struct Finalizer::Take {
    // The members are initialized in the order they are declared, so snapshot must stay above
    // audioName and removedBefore, which read from it. Unreadable metadata becomes an empty object
    // instead of stopping the take.
    Take(const Path& dir, const FinalizeInput& input)
        : dir(dir), input(input), name(TakeNotes::nameOf(dir)),
          snapshot(KeepAudio::readMeta(dir).value_or(QJsonObject())),
          // meta.json is written by others too: only a plain name inside the folder is taken from it.
          audioName(CaptureMeta::audioFile(snapshot)), audio(Paths::join(dir, audioName)),
          removedBefore(Json::string(snapshot, CaptureMeta::Key::audio) == QLatin1String(KeepAudio::removedMark))
    {
    }

    const Path dir;
    // Borrowed, not copied: this record must not outlive the finalize() call that was given the
    // input.
    const FinalizeInput& input;
    const QString name;
    /// meta.json as it was before finalizing.
    const QJsonObject snapshot;
    const QString audioName;
    const Path audio;
    /// The words were taken long ago, and the audio is gone: the folder only needs its records.
    const bool removedBefore;

    std::optional<StretchJoiner::Joined> joined;
    /// The stretch files of a paused take that could not be joined, still there to be heard one by one.
    std::optional<QStringList> unjoined;
    // Empty means there are no words, for whatever reason; cleaning, routing and shaping are then
    // skipped, while the session and marks are still written.
    std::optional<Transcript> transcript;
    bool liveWords = false;
    /// The words as they are delivered, and as they are shaped when they are.
    Cleaner::Traced delivered;
    // Clearing this is how a stage says that nothing should be shaped.
    std::optional<QString> shapingText;
    std::optional<Task<ShapingOutcome>> shaping;
    double shapingAsked = 0;
    FinalizeResult result;
};

Finalizer::Finalizer(Ports ports) : m_ports(std::move(ports)) {}

// Writes the session manifest from meta.json, then has the ink applied. The value is the number of
// marks, and 0 when there is no ink port.
Result<int> Finalizer::writeManifest(const Path& dir, InkMarks* ink)
{
    using namespace CaptureMeta;
    auto meta = Json::readObject(CaptureMeta::path(dir));
    if (!meta)
        return failure(meta.error());
    // Comparing with true also refuses a folder where held is missing, not only one where it is
    // false.
    if (Json::string(*meta, Key::kind) != QStringLiteral("dictation") || Json::boolean(*meta, Key::held) != true)
        return failure(
            Error::tolva(Error::Tolva::notADictationMeta, QStringLiteral("dictation meta.json is missing kind/held")));
    const double duration = Json::number(*meta, Key::duration).value_or(0);
    const QString startedAt =
        Json::string(*meta, Key::startedAt).value_or(Time::iso8601(QDateTime::currentDateTimeUtc()));
    const QString app = Json::string(*meta, Key::app).value_or(QStringLiteral("Parlo"));
    SessionManifest manifest;
    manifest.version = 1;
    manifest.app = app;
    // A take has sound but no picture, so the video name is empty and the size is 0 by 0.
    manifest.recording.video = QString();
    manifest.recording.duration = duration;
    manifest.recording.width = 0;
    manifest.recording.height = 0;
    manifest.recording.startedAt = startedAt;
    manifest.transcript = QString::fromLatin1(Transcript::filename);
    // The manifest comes before the ink, and a failure here returns before any ink is applied.
    // keepMade() later reads the annotations back from this manifest.
    if (auto written = manifest.write(dir); !written)
        return failure(written.error());
    if (!ink)
        return 0;
    const double zeroHost = Json::number(*meta, Key::audioZeroHost).value_or(0);
    return ink->apply(dir, zeroHost, app, duration, startedAt);
}

// The result fills up as the stages run. An early return can therefore carry text and a route with
// ready still false, so a caller must look at ready before treating the folder as finished.
FinalizeResult Finalizer::finalize(const Path& dir, const FinalizeInput& input) const
{
    if (!stampClosing(dir, input))
        return {};
    // Built after the closing stamps are on disk, so the snapshot taken in its constructor
    // includes them.
    Take take(dir, input);
    join(take);
    transcribe(take);
    if (take.transcript) {
        // Routing comes before shaping because it may cut the spoken command from the text, or
        // decide that there is nothing to shape.
        cleanAndRoute(take);
        startShaping(take);
        logTranscribed(take);
        // Prepared while the audio is still there; removeUnkeptAudio() further down may delete it.
        if (take.liveWords)
            take.result.liveCheck = WordChooser::prepareCheck(take.audio, *take.transcript, input.settings.liveCheck);
    }
    // Nothing more is heard or drawn for this take.
    if (input.liveSession)
        input.liveSession->cancel();
    // Ended only after startShaping() has had its chance to ask this stream for an outcome.
    if (input.stream)
        input.stream->end();
    // Waits for the ink of this folder to settle before writeSession() applies it, so that strokes
    // still being handled are not left out.
    if (m_ports.ink)
        m_ports.ink->waitUntilIdle(dir);

    // Without a session the folder is not stamped ready, but the words found so far still go back
    // to the caller.
    const std::optional<int> marks = writeSession(take);
    if (!marks)
        return take.result;
    finishMarks(take, *marks);
    // Put together here but written last, because these stamps are what declares the session
    // ready.
    const QJsonObject closing = closingStamps(take, *marks);
    // Only words written in this run allow the audio to go. If transcription failed, the recording
    // is still the one source of what was said.
    if (take.result.transcribed)
        removeUnkeptAudio(take);
    finishShaping(take);
    // The words are marked before the capture is ready, so that a send that sees it ready finds them.
    keepMade(take, *marks);
    if (auto stamped = TakeMeta::write(dir, closing); !stamped) {
        Log::failed(QStringLiteral("dictation: could not write session"), stamped.error());
        return take.result;
    }
    if (m_ports.finished)
        m_ports.finished(dir);
    if (countsAsRecording(take) && m_ports.counted)
        m_ports.counted();
    take.result.ready = true;
    return take.result;
}

bool Finalizer::stampClosing(const Path& dir, const FinalizeInput& input)
{
    if (!input.closing)
        return true;
    const auto stamped = TakeMeta::write(dir, TakeMeta::closedStamps(input.closing->duration, input.closing->zeroHost));
    // Log::failed answers true when the result holds an error, so the take goes on only if the
    // stamps were written.
    if (!Log::failed(QStringLiteral("dictation: could not stamp meta"), stamped))
        return true;
    // A take that cannot be saved is not transcribed: nothing more is heard for it.
    if (input.liveSession)
        input.liveSession->cancel();
    if (input.stream)
        input.stream->end();
    return false;
}

// The joiner has three answers: an error, nothing to join, or the joined parts. Only the last
// fills take.joined, which later stages read as the sign of a take with several stretches.
void Finalizer::join(Take& take) const
{
    if (!m_ports.joiner)
        return;
    auto join = m_ports.joiner->joinStretches(take.dir, take.audioName, [&](const StretchJoiner::Joined& parts) {
        const QJsonObject stamps = TakePause::joinedMeta(parts.starts, parts.duration);
        Log::failed(QStringLiteral("dictation: could not stamp the pauses of %1").arg(take.name),
                    TakeMeta::write(take.dir, stamps));
    });
    if (!join) {
        Log::failed(QStringLiteral("dictation: could not join the stretches of %1").arg(take.name), join.error());
        // The parts are still there: the take goes on with their words, and they stay, so nothing is lost.
        const TakePause::Plan plan = TakePause::plan(Files::list(take.dir).value_or(QStringList()), take.audioName);
        // If nothing could be read there is no point in hearing the parts one by one. Otherwise
        // the planned files are handed to transcribe(), which then uses wordsOfParts().
        if (join.error().code != StretchJoiner::nothingReadable && plan.kind == TakePause::Plan::Kind::join)
            take.unjoined = plan.files;
        return;
    }
    if (!*join)
        return;
    take.joined = **join;
    const StretchJoiner::Joined& joined = *take.joined;
    const qsizetype count = joined.parts.size();
    // Two parts of 12.34 seconds in all read "joined 2 stretches" and "12.3 s"; a single part
    // drops the "es". The last call fills the remaining places in one pass, so a percent sign in a
    // folder name is not taken for a place marker.
    Log::write(QStringLiteral("dictation: joined %1 stretch%2 in %3 (%4 s)%5")
                   .arg(count)
                   .arg(count == 1 ? QString() : QStringLiteral("es"), take.name,
                        QString::number(joined.duration, 'f', 1),
                        joined.setAside.isEmpty()
                            ? QString()
                            : QStringLiteral(", set aside ") + joined.setAside.join(QStringLiteral(", "))));
}

// Leaves a transcript only if it was also written to the folder. The other ways out stamp a state
// or an error, or leave the folder alone when its audio was removed earlier.
void Finalizer::transcribe(Take& take) const
{
    if (take.removedBefore)
        return;
    // Tried before the size check, because after a failed join the take's main audio file may be
    // missing or empty although its parts still hold the speech.
    if (take.unjoined && m_ports.words) {
        take.transcript = wordsOfParts(take);
    } else if (Files::size(take.audio).value_or(0) <= 0) {
        // A missing file counts as size 0 here, so it is stamped as a failed recording just like
        // an empty one.
        take.result.recordingFailed = true;
        Log::failed(QStringLiteral("dictation: could not stamp recordingFailed"),
                    TakeMeta::write(take.dir, CaptureMeta::recordingFailed()));
        return;
    } else if (!m_ports.words) {
        CaptureMeta::stamp(take.dir, QStringLiteral("unsupported"));
        return;
    } else {
        take.transcript = takeWords(take);
    }
    if (!take.transcript)
        return;
    if (auto written = take.transcript->write(take.dir); !written) {
        stampFailed(take.dir, written.error());
        // Words that could not be saved are dropped, so no later stage delivers or routes text the
        // folder does not contain.
        take.transcript.reset();
        return;
    }
    CaptureMeta::stampTranscribed(take.dir, *take.transcript);
    // Set only once the transcript is on disk, since this flag later permits removing the audio.
    take.result.transcribed = true;
}

// Keeps two texts apart. The cleaned one is what routes and shaping work from, whatever the
// setting; the delivered one follows the clean-up setting. Without a cleaner both are the raw
// transcript.
void Finalizer::cleanAndRoute(Take& take) const
{
    const Transcript& transcript = *take.transcript;
    const bool cleanup = take.input.settings.cleanup;
    take.delivered = {transcript.text, {}};
    QString cleaned = transcript.text;
    if (m_ports.cleaner) {
        Cleaner::Traced traced = m_ports.cleaner->traced(transcript.text, transcript.locale, true);
        cleaned = traced.text;
        take.delivered = cleanup ? traced : m_ports.cleaner->traced(transcript.text, transcript.locale, false);
    }
    take.result.text = take.delivered.text;
    take.shapingText = cleaned;
    if (take.input.voice)
        routeByVoice(take, cleaned);
    if (!m_ports.cleaner)
        return;
    // Written after routing, so the record holds the message without its spoken command when a
    // route has shortened it.
    Log::failed(QStringLiteral("dictation: could not write delivered.json"),
                m_ports.cleaner->writeDelivered(take.delivered.text, take.dir, transcript.locale, take.delivered.edits,
                                                cleanup, QDateTime::currentDateTimeUtc()));
}

// Decides on the cleaned text, with the timed words beside it, and stores the outcome in the
// result for delivery and for the closing stamps.
void Finalizer::routeByVoice(Take& take, const QString& cleaned) const
{
    std::vector<VoiceRoute::Word> spoken;
    for (const Transcript::Word& word : take.transcript->words)
        spoken.push_back({word.start, word.end, word.text});
    const VoiceRoute::Context& voice = *take.input.voice;
    const auto decide = [&](const QString& text) {
        return VoiceRoute::decide(text, spoken, voice.hasMarks, voice.nowhereToPaste, voice.agents,
                                  take.transcript->locale);
    };
    VoiceRoute::Outcome& outcome = take.result.route;
    outcome = decide(cleaned);
    using Kind = VoiceRoute::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::send:
    case Kind::cancel: {
        QString message = outcome.message;
        // With clean-up off the message keeps the words as heard, when they name the same route.
        if (!take.input.settings.cleanup && take.delivered.text != cleaned) {
            // The raw words are judged a second time. If the cleaned text says send to agent A and
            // the raw text also gives A, the raw message is used; if the raw text gives B or no
            // route, the cleaned message stays.
            const VoiceRoute::Outcome again = decide(take.delivered.text);
            if (again.kind == outcome.kind && (again.kind == Kind::cancel || again.agent == outcome.agent))
                message = again.message;
        }
        // All three are set together, so what is delivered, what is recorded and what is shaped do
        // not disagree about where the message ends.
        take.result.text = message;
        take.delivered.text = message;
        take.shapingText = message;
        break;
    }
    case Kind::sendLast:
    // These words are a request and not text for anyone, so shaping them would be wasted work.
    case Kind::command: take.shapingText.reset(); break;
    case Kind::nearMiss:
        Log::write(QStringLiteral("route: near miss (%1) %2: \"%3\"")
                       .arg(WordChooser::spoken(outcome.phrase), take.name, WordChooser::spoken(cleaned)));
        break;
    case Kind::none: break;
    }
}

void Finalizer::startShaping(Take& take) const
{
    const FinalizeInput& input = take.input;
    // Each condition alone is enough to skip shaping. take.shaping then stays empty and
    // finishShaping() leaves the delivered text as it is.
    if (!input.shape || !m_ports.shaper || !take.shapingText || !m_ports.shaper->worthAsking(*take.shapingText))
        return;
    const ShapingPlan plan = *input.shape;
    // The target app is passed on only when the plan adapts to it.
    const std::optional<AppTarget> app = plan.options.adapt ? input.app : std::nullopt;
    // The stream serves only local plans, and only takes that were not joined; in other cases the
    // whole text is sent to the shaper afresh.
    const std::shared_ptr<ShapingStream> stream = (plan.isLocal() && !take.joined) ? input.stream : nullptr;
    Shaper* shaper = m_ports.shaper;
    const QString text = *take.shapingText;
    const QString locale = take.transcript->locale;
    // Asked now, awaited once the records are written: the engines work on threads of their own meanwhile.
    take.shapingAsked = monotonicSeconds();
    take.shaping = stream ? stream->outcome(text, locale, plan, app) : shaper->outcome(plan, text, locale, app);
}

void Finalizer::logTranscribed(const Take& take)
{
    QString line =
        QStringLiteral("dictation: transcribed %1 (%2 words").arg(take.name).arg(take.transcript->words.size());
    if (take.joined)
        line += QStringLiteral(", %1 stretches").arg(take.joined->parts.size());
    if (take.liveWords)
        line += QStringLiteral(", live");
    Log::write(line + QLatin1Char(')'));
}

std::optional<int> Finalizer::writeSession(const Take& take) const
{
    auto marks = writeManifest(take.dir, m_ports.ink);
    if (!marks) {
        Log::failed(QStringLiteral("dictation: could not write session"), marks.error());
        return std::nullopt;
    }
    return *marks;
}

void Finalizer::finishMarks(const Take& take, int marks) const
{
    // A count of 1 or more also proves that the ink port exists, since writeManifest() gives 0
    // without one. The calls below rely on that.
    if (marks < 1)
        return;
    (void)m_ports.ink->finishSession(take.dir);
    (void)m_ports.ink->writePage(take.dir);
    Log::write(QStringLiteral("dictation: ink %1 annotation%2 in %3")
                   .arg(marks)
                   .arg(marks == 1 ? QString() : QStringLiteral("s"), take.name));
}

QJsonObject Finalizer::closingStamps(const Take& take, int marks)
{
    using namespace CaptureMeta;
    QJsonObject closing = sessionReady();
    // False is written only where a pause was recorded or stretches were joined, so a take that
    // was never paused does not gain the key.
    if (take.snapshot.contains(Key::paused) || take.joined)
        closing.insert(Key::paused, false);
    const VoiceRoute::Outcome& route = take.result.route;
    switch (route.kind) {
    case VoiceRoute::Outcome::Kind::send:
        closing.insert(Key::voiceRoute,
                       QJsonObject{{Key::voiceRouteAgent, route.agent}, {Key::voiceRoutePhrase, route.phrase}});
        break;
    case VoiceRoute::Outcome::Kind::sendLast:
        // Stamped as a command and with its agent, so the folder can be told from a plain send,
        // which has a route but no command.
        closing.insert(Key::voiceCommand, QStringLiteral("sendLast"));
        closing.insert(Key::voiceRoute, QJsonObject{{Key::voiceRouteAgent, route.agent}});
        break;
    case VoiceRoute::Outcome::Kind::command:
        closing.insert(Key::voiceCommand, VoiceRoute::rawValue(route.command));
        break;
    case VoiceRoute::Outcome::Kind::cancel: closing.insert(Key::voiceCancel, true); break;
    default: break;
    }
    if (marks >= 1) {
        const QJsonObject withMarks = CaptureMeta::marks(marks);
        // Merged key by key into the closing stamps, so the marks and the ready state reach
        // meta.json in the same write. A key that is already there would be replaced.
        for (auto stamp = withMarks.begin(); stamp != withMarks.end(); ++stamp)
            closing.insert(stamp.key(), stamp.value());
    }
    return closing;
}

// The metadata is read again instead of taken from the snapshot, because transcribing has stamped
// the folder since. The take's keepAudio setting is passed along, and the line is logged only when
// the removal reports success.
void Finalizer::removeUnkeptAudio(const Take& take)
{
    // The retention stamps the removal itself, the moment the file goes.
    if (auto meta = KeepAudio::readMeta(take.dir);
        meta && KeepAudio::remove(take.dir, *meta, take.input.settings.keepAudio, 0, true))
        Log::write(QStringLiteral("dictation: audio removed from %1 (keep audio: never)").arg(take.name));
}

void Finalizer::finishShaping(Take& take) const
{
    if (!take.shaping)
        return;
    // Waits with the same text that was sent and the time it was asked, so the time already spent
    // writing records can be counted.
    const ShapingOutcome outcome = Shape::await(*take.shaping, *take.shapingText, take.shapingAsked);
    Log::write(QStringLiteral("shape: %1 %2 %3, %4")
                   .arg(take.input.shape->engine, take.input.shape->options.logName(), outcome.logLine(), take.name));
    // Shaped words replace the delivered ones only if their record was written and the outcome is
    // accepted and has text. In every other case, a missing cleaner included, the text from before
    // stays.
    if (auto written = m_ports.cleaner ? m_ports.cleaner->writeShape(outcome, take.dir)
                                       : Result<void>(failure(Error::plain(QStringLiteral("no clean-up records"))));
        !written) {
        Log::failed(QStringLiteral("dictation: could not write shape.json"), written.error());
    } else if (outcome.accepted && outcome.text) {
        take.result.text = *outcome.text;
        take.result.shaped = true;
    }
}

void Finalizer::keepMade(const Take& take, int marks)
{
    // A folder found in the library that Tolva did not make itself is finished like any other, but what its
    // files held is not Tolva's to vouch for.
    if (!CaptureSeal::wasRecorded(take.dir)) {
        Log::write(QStringLiteral("dictation: %1 was not recorded here; its words are not marked").arg(take.name));
        return;
    }
    HandedWords made;
    // Runs after finishShaping(), so these are the final words, shaped or not.
    made.words = take.result.text;
    if (take.transcript) {
        made.locale = take.transcript->locale;
        made.engine = take.transcript->engine;
    }
    made.startedAt = Json::string(take.snapshot, CaptureMeta::Key::startedAt).value_or(QString());
    // The snapshot was read before the stretches were joined, so for a joined take the joiner's
    // length is the one to use.
    made.duration = take.joined ? std::optional<double>(take.joined->duration)
                                : Json::number(take.snapshot, CaptureMeta::Key::duration);
    if (marks >= 1)
        if (const auto session = SessionManifest::read(take.dir))
            made.marks = session->annotations;
    Log::failed(QStringLiteral("dictation: could not mark the words of %1").arg(take.name),
                CaptureSeal::keepMade(take.dir, made));
}

// Sending, cancelling and near misses still count as recordings; sending the last capture and
// running a command do not. Words must have been transcribed in this run and not be blank, so a
// silent take adds nothing.
bool Finalizer::countsAsRecording(const Take& take)
{
    const FinalizeResult& result = take.result;
    const bool routedAway = result.route.kind == VoiceRoute::Outcome::Kind::sendLast ||
                            result.route.kind == VoiceRoute::Outcome::Kind::command;
    return !routedAway && result.transcribed && !take.removedBefore && !result.text.trimmed().isEmpty();
}

// Used when the stretches could not be joined into one file: the transcripts are joined instead,
// and one unreadable part does not cost the others their words.
std::optional<Transcript> Finalizer::wordsOfParts(const Take& take) const
{
    // Each part's words are the ones heard while the take was paused, else its file's; they follow one another
    // on the take's timeline, each part as long as its file or, when that cannot be read, as its words.
    const std::optional<StretchWords>& stretchWords = take.input.stretchWords;
    std::vector<Transcript> heard;
    std::vector<double> durations;
    std::optional<Error> failed;
    for (const QString& name : *take.unjoined) {
        const Path part = Paths::join(take.dir, name);
        std::optional<Transcript> words;
        if (stretchWords) {
            if (auto found = stretchWords->find(name); found != stretchWords->end())
                words = found->second;
        }
        if (!words) {
            auto file = WordChooser::transcribeFile(part, *m_ports.words, take.input.settings.locale, {});
            if (!file) {
                // A part that fails is left out altogether, its length too, so later parts move
                // up. With several failures the last error is the one kept.
                failed = file.error();
                continue;
            }
            words = std::move(*file);
        }
        // Both lists grow together, so the same index means the same part in each.
        durations.push_back(m_ports.words->audioDuration(part).value_or(words->duration));
        heard.push_back(std::move(*words));
    }
    const std::vector<double> starts = TakePause::starts(durations);
    double duration = 0;
    // A negative length counts as nothing: parts of 4, 6 and -1 seconds make 10 seconds in all.
    for (double d : durations)
        duration += std::max(d, 0.0);
    if (auto whole = Transcript::joined(heard, starts, duration))
        return whole;
    // The error is stamped only when no words came out at all. If some parts could be heard, the
    // take counts as transcribed.
    if (failed)
        stampFailed(take.dir, *failed);
    return std::nullopt;
}

std::optional<Transcript> Finalizer::takeWords(Take& take) const
{
    const FinalizeInput& input = take.input;
    // Words already heard during the pauses save transcribing the joined file. If they do not make
    // a whole transcript, the file is heard from the start below.
    if (take.joined && input.stretchWords) {
        std::vector<Transcript> parts;
        for (const QString& name : take.joined->parts) {
            if (auto found = input.stretchWords->find(name); found != input.stretchWords->end())
                parts.push_back(found->second);
        }
        if (auto whole = Transcript::joined(parts, take.joined->starts, take.joined->duration))
            return whole;
    }
    // A joined take's live words heard only its last stretch.
    const bool useLive = !take.joined;
    auto heard = WordChooser::heard(take.audio, *m_ports.words, input.settings.locale,
                                    useLive ? input.liveSession : nullptr, useLive ? input.live : std::nullopt);
    if (!heard) {
        stampFailed(take.dir, heard.error());
        return std::nullopt;
    }
    // True when the words came from live listening; finalize() then prepares a check of them
    // against the audio.
    take.liveWords = heard->live;
    return std::move(heard->transcript);
}

} // namespace tolva
