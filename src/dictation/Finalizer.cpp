#include "dictation/Finalizer.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Time.h"
#include "dictation/TakeMeta.h"
#include "dictation/WordChooser.h"
#include "library/KeepAudio.h"
#include "records/DictationMeta.h"
#include "records/SessionManifest.h"
#include "records/TakePause.h"
#include "settings/Settings.h"

#include <QDateTime>

#include <chrono>
#include <cmath>

namespace tolva {
namespace {

QString folderName(const Path& dir) { return Paths::lastComponent(dir); }

QString describe(const Error& error)
{
    return QStringLiteral("%1 %2: %3").arg(error.domain).arg(error.code).arg(error.message);
}

/// The shaping's outcome. The shaper keeps to the shaping budget itself; when it does not, the wait ends a while
/// after the budget as a time-out, and the words go as they are.
ShapingOutcome awaitShaping(const Task<ShapingOutcome>& shaping, const QString& text)
{
    constexpr double graceSeconds = 10;
    const auto asked = std::chrono::steady_clock::now();
    const auto bound = std::chrono::milliseconds(std::llround((Shape::budget(text) + graceSeconds) * 1000));
    if (std::optional<ShapingOutcome> outcome = shaping.wait(bound))
        return *std::move(outcome);
    Shape::Outcome late;
    late.reason = QStringLiteral("timeout");
    late.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
    ShapingOutcome outcome;
    outcome.ms = static_cast<int>(late.ms);
    outcome.reason = late.reason;
    outcome.logLine = late.logLine();
    return outcome;
}

void stampFailed(const Path& dir, const Error& error)
{
    Log::write(QStringLiteral("dictation: transcription failed: ") + describe(error));
    Transcript::stampMeta(dir, QStringLiteral("failed"), {{QStringLiteral("transcriptError"), error.message}});
}

} // namespace

Finalizer::Finalizer(Ports ports) : m_ports(std::move(ports)) {}

Result<int> Finalizer::writeManifest(const Path& dir, InkMarks* ink)
{
    auto meta = Json::readObject(Transcript::metaPath(dir));
    if (!meta)
        return failure(meta.error());
    if (Json::string(*meta, QLatin1StringView("kind")) != QStringLiteral("dictation") ||
        Json::boolean(*meta, QLatin1StringView("held")) != true)
        return failure(Error::tolva(15, QStringLiteral("dictation meta.json is missing kind/held")));
    const double duration = Json::number(*meta, QLatin1StringView("duration")).value_or(0);
    const QString startedAt =
        Json::string(*meta, QLatin1StringView("startedAt")).value_or(Time::iso8601(QDateTime::currentDateTimeUtc()));
    const QString app = Json::string(*meta, QLatin1StringView("app")).value_or(QStringLiteral("Parlo"));
    SessionManifest manifest;
    manifest.version = 1;
    manifest.app = app;
    manifest.recording.video = QString();
    manifest.recording.duration = duration;
    manifest.recording.width = 0;
    manifest.recording.height = 0;
    manifest.recording.startedAt = startedAt;
    manifest.transcript = QString::fromLatin1(Transcript::filename);
    if (auto written = manifest.write(dir); !written)
        return failure(written.error());
    if (!ink)
        return 0;
    const double zeroHost = Json::number(*meta, QLatin1StringView("audioZeroHost")).value_or(0);
    return ink->apply(dir, zeroHost, app, duration, startedAt);
}

std::optional<Transcript> Finalizer::wordsOfParts(const Path& dir, const QStringList& parts,
                                                  const FinalizeInput& input) const
{
    // Each part's words are the ones heard while the take was paused, else its file's; they follow one another
    // on the take's timeline, each part as long as its file or, when that cannot be read, as its words.
    std::vector<Transcript> heard;
    std::vector<double> durations;
    std::optional<Error> failed;
    for (const QString& name : parts) {
        const Path part = Paths::join(dir, name);
        std::optional<Transcript> words;
        if (input.stretchWords) {
            if (auto found = input.stretchWords->find(name); found != input.stretchWords->end())
                words = found->second;
        }
        if (!words) {
            auto file = WordChooser::transcribeFile(part, *m_ports.words, {});
            if (!file) {
                failed = file.error();
                continue;
            }
            words = std::move(*file);
        }
        durations.push_back(m_ports.words->audioDuration(part).value_or(words->duration));
        heard.push_back(std::move(*words));
    }
    const std::vector<double> starts = TakePause::starts(durations);
    double duration = 0;
    for (double d : durations)
        duration += std::max(d, 0.0);
    if (auto whole = Transcript::joined(heard, starts, duration))
        return whole;
    if (failed)
        stampFailed(dir, *failed);
    return std::nullopt;
}

std::optional<Transcript> Finalizer::takeWords(const Path& dir, const Path& audio,
                                               const std::optional<StretchJoiner::Joined>& joined,
                                               const FinalizeInput& input, bool& live) const
{
    live = false;
    if (joined && input.stretchWords) {
        std::vector<Transcript> parts;
        for (const QString& name : joined->parts) {
            if (auto found = input.stretchWords->find(name); found != input.stretchWords->end())
                parts.push_back(found->second);
        }
        if (auto whole = Transcript::joined(parts, joined->starts, joined->duration))
            return whole;
    }
    // A joined take's live words heard only its last stretch.
    const bool useLive = !joined;
    auto heard = WordChooser::heard(audio, *m_ports.words, useLive ? input.liveSession : nullptr,
                                    useLive ? input.live : std::nullopt);
    if (!heard) {
        stampFailed(dir, heard.error());
        return std::nullopt;
    }
    live = heard->live;
    return std::move(heard->transcript);
}

FinalizeResult Finalizer::finalize(const Path& dir, const FinalizeInput& input) const
{
    FinalizeResult result;
    const QString name = folderName(dir);
    const QJsonObject snapshot = KeepAudio::readMeta(dir).value_or(QJsonObject());
    // meta.json is written by others too: only a plain name inside the folder is taken from it.
    const QString audioName = DictationMeta::audioFile(snapshot);
    const Path audio = Paths::join(dir, audioName);

    std::optional<StretchJoiner::Joined> joined;
    std::optional<QStringList> unjoined;
    if (m_ports.joiner) {
        auto join = m_ports.joiner->joinStretches(dir, audioName, [&](const StretchJoiner::Joined& parts) {
            const QJsonObject stamps = TakePause::joinedMeta(parts.starts, parts.duration);
            if (auto stamped = TakeMeta::write(dir, stamps); !stamped)
                Log::write(QStringLiteral("dictation: could not stamp the pauses of %1: %2")
                               .arg(name, describe(stamped.error())));
        });
        if (!join) {
            Log::write(
                QStringLiteral("dictation: could not join the stretches of %1: %2").arg(name, describe(join.error())));
            // The parts are still there: the take goes on with their words, and they stay, so nothing is lost.
            const TakePause::Plan plan = TakePause::plan(Files::list(dir).value_or(QStringList()), audioName);
            if (join.error().code != StretchJoiner::nothingReadable && plan.kind == TakePause::Plan::Kind::join)
                unjoined = plan.files;
        } else if (*join) {
            joined = **join;
            const qsizetype count = joined->parts.size();
            Log::write(QStringLiteral("dictation: joined %1 stretch%2 in %3 (%4 s)%5")
                           .arg(count)
                           .arg(count == 1 ? QString() : QStringLiteral("es"), name,
                                QString::number(joined->duration, 'f', 1),
                                joined->setAside.isEmpty()
                                    ? QString()
                                    : QStringLiteral(", set aside ") + joined->setAside.join(QStringLiteral(", "))));
        }
    }

    const bool removedBefore =
        Json::string(snapshot, QLatin1StringView("audio")) == QLatin1String(KeepAudio::removedMark);
    std::optional<Transcript> transcript;
    bool liveWords = false;
    const auto keep = [&] {
        if (auto written = transcript->write(dir); !written) {
            stampFailed(dir, written.error());
            transcript.reset();
        } else {
            transcript->stampDone(dir);
            result.transcribed = true;
        }
    };
    if (removedBefore) {
        // The words were taken long ago; the folder only needs its records.
    } else if (unjoined && m_ports.words) {
        if ((transcript = wordsOfParts(dir, *unjoined, input)))
            keep();
    } else if (Files::size(audio).value_or(0) <= 0) {
        result.recordingFailed = true;
        if (auto stamped = TakeMeta::write(dir, {{QStringLiteral("recordingFailed"), true},
                                                 {QStringLiteral("transcript"), QStringLiteral("failed")}});
            !stamped)
            Log::write(QStringLiteral("dictation: could not stamp recordingFailed: ") + describe(stamped.error()));
    } else if (!m_ports.words) {
        Transcript::stampMeta(dir, QStringLiteral("unsupported"));
    } else if ((transcript = takeWords(dir, audio, joined, input, liveWords))) {
        keep();
    }

    const bool cleanup = input.cleanup.value_or(Settings::shapeCleanup());
    std::optional<QString> shapingText;
    std::optional<Task<ShapingOutcome>> shaping;
    if (transcript) {
        const std::optional<QString> locale = transcript->locale;
        Cleaner::Traced delivered{transcript->text, {}};
        QString cleaned = transcript->text;
        if (m_ports.cleaner) {
            Cleaner::Traced traced = m_ports.cleaner->traced(transcript->text, locale, true);
            cleaned = traced.text;
            delivered = cleanup ? traced : m_ports.cleaner->traced(transcript->text, locale, false);
        }
        result.text = delivered.text;
        shapingText = cleaned;

        if (input.voice) {
            std::vector<VoiceRoute::Word> spoken;
            for (const Transcript::Word& word : transcript->words)
                spoken.push_back({word.start, word.end, word.text});
            const VoiceRoute::Context& voice = *input.voice;
            auto decide = [&](const QString& text) {
                return VoiceRoute::decide(text, spoken, voice.hasMarks, voice.nowhereToPaste, voice.agents,
                                          transcript->locale);
            };
            result.route = decide(cleaned);
            using Kind = VoiceRoute::Outcome::Kind;
            switch (result.route.kind) {
            case Kind::send:
            case Kind::cancel: {
                QString message = result.route.message;
                // With clean-up off the message keeps the words as heard, when they name the same route.
                if (!cleanup && delivered.text != cleaned) {
                    const VoiceRoute::Outcome again = decide(delivered.text);
                    if (again.kind == result.route.kind &&
                        (again.kind == Kind::cancel || again.agent == result.route.agent))
                        message = again.message;
                }
                result.text = message;
                delivered.text = message;
                shapingText = message;
                break;
            }
            case Kind::sendLast:
            case Kind::command: shapingText.reset(); break;
            case Kind::nearMiss:
                Log::write(QStringLiteral("route: near miss (%1) %2: \"%3\"")
                               .arg(WordChooser::spoken(result.route.phrase), name, WordChooser::spoken(cleaned)));
                break;
            case Kind::none: break;
            }
        }
        if (m_ports.cleaner) {
            if (auto written = m_ports.cleaner->writeDelivered(delivered.text, dir, locale, delivered.edits, cleanup,
                                                               QDateTime::currentDateTimeUtc());
                !written)
                Log::write(QStringLiteral("dictation: could not write delivered.json: ") + describe(written.error()));
        }

        if (input.shape && m_ports.shaper && shapingText && m_ports.shaper->worthAsking(*shapingText)) {
            const ShapingPlan plan = *input.shape;
            const std::optional<TargetApp> app = plan.options.adapt ? input.app : std::nullopt;
            const std::shared_ptr<ShapingStream> stream = (plan.isLocal() && !joined) ? input.stream : nullptr;
            Shaper* shaper = m_ports.shaper;
            const QString text = *shapingText;
            const QString shapeLocale = transcript->locale;
            // The shaping waits for its engine on a thread of its own, never holding a worker of the shared pool.
            shaping = runTask<ShapingOutcome>(ownThreadExecutor(), [=] {
                return stream ? stream->outcome(text, shapeLocale, plan, app)
                              : shaper->outcome(plan, text, shapeLocale, app);
            });
        }

        QString line = QStringLiteral("dictation: transcribed %1 (%2 words").arg(name).arg(transcript->words.size());
        if (joined)
            line += QStringLiteral(", %1 stretches").arg(joined->parts.size());
        if (liveWords)
            line += QStringLiteral(", live");
        Log::write(line + QLatin1Char(')'));
        if (liveWords)
            result.liveCheck = WordChooser::prepareCheck(audio, *transcript);
    }

    if (input.liveSession)
        input.liveSession->cancel();
    if (input.stream)
        input.stream->end();
    if (m_ports.ink)
        m_ports.ink->waitUntilIdle(dir);

    auto marks = writeManifest(dir, m_ports.ink);
    if (!marks) {
        Log::write(QStringLiteral("dictation: could not write session: ") + describe(marks.error()));
        return result;
    }
    QJsonObject closing{{QStringLiteral("session"), QString::fromLatin1(SessionManifest::filename)},
                        {QStringLiteral("sessionReady"), true}};
    if (snapshot.contains(QStringLiteral("paused")) || joined)
        closing.insert(QStringLiteral("paused"), false);
    switch (result.route.kind) {
    case VoiceRoute::Outcome::Kind::send:
        closing.insert(QStringLiteral("voiceRoute"), QJsonObject{{QStringLiteral("agent"), result.route.agent},
                                                                 {QStringLiteral("phrase"), result.route.phrase}});
        break;
    case VoiceRoute::Outcome::Kind::sendLast:
        closing.insert(QStringLiteral("voiceCommand"), QStringLiteral("sendLast"));
        closing.insert(QStringLiteral("voiceRoute"), QJsonObject{{QStringLiteral("agent"), result.route.agent}});
        break;
    case VoiceRoute::Outcome::Kind::command:
        closing.insert(QStringLiteral("voiceCommand"), VoiceRoute::rawValue(result.route.command));
        break;
    case VoiceRoute::Outcome::Kind::cancel: closing.insert(QStringLiteral("voiceCancel"), true); break;
    default: break;
    }
    if (*marks >= 1) {
        (void)m_ports.ink->finishSession(dir);
        (void)m_ports.ink->writePage(dir);
        closing.insert(QStringLiteral("ink"), true);
        closing.insert(QStringLiteral("annotations"), *marks);
        closing.insert(QStringLiteral("capture"), QStringLiteral("audio+stills"));
        closing.insert(QStringLiteral("howToRead"), DictationMeta::marksHowToRead());
        Log::write(QStringLiteral("dictation: ink %1 annotation%2 in %3")
                       .arg(*marks)
                       .arg(*marks == 1 ? QString() : QStringLiteral("s"), name));
    }

    if (result.transcribed) {
        // The retention stamps the removal itself, the moment the file goes.
        if (auto meta = KeepAudio::readMeta(dir); meta && KeepAudio::remove(dir, *meta, Settings::keepAudio(), 0, true))
            Log::write(QStringLiteral("dictation: audio removed from %1 (keep audio: never)").arg(name));
    }
    if (shaping) {
        const ShapingOutcome outcome = awaitShaping(*shaping, *shapingText);
        Log::write(QStringLiteral("shape: %1 %2 %3, %4")
                       .arg(input.shape->engine, input.shape->options.logName(), outcome.logLine, name));
        if (auto written = m_ports.cleaner ? m_ports.cleaner->writeShape(outcome, dir)
                                           : Result<void>(failure(Error::plain(QStringLiteral("no clean-up records"))));
            !written) {
            Log::write(QStringLiteral("dictation: could not write shape.json: ") + describe(written.error()));
        } else if (outcome.accepted && outcome.text) {
            result.text = *outcome.text;
            result.shaped = true;
        }
    }

    if (auto stamped = TakeMeta::write(dir, closing); !stamped) {
        Log::write(QStringLiteral("dictation: could not write session: ") + describe(stamped.error()));
        return result;
    }
    if (m_ports.finished)
        m_ports.finished(dir);
    const bool routedAway = result.route.kind == VoiceRoute::Outcome::Kind::sendLast ||
                            result.route.kind == VoiceRoute::Outcome::Kind::command;
    if (!routedAway && result.transcribed && !removedBefore && !result.text.trimmed().isEmpty())
        Settings::setRecordingsTotal(Settings::recordingsTotal() + 1);
    result.ready = true;
    return result;
}

} // namespace tolva
