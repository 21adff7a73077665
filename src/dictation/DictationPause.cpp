// A paused take: its stretches heard one at a time, its chooser, resuming and ending it.
#include "dictation/Dictation.h"

#include "base/Log.h"
#include "dictation/StretchRecorder.h"
#include "dictation/TakeNotes.h"
#include "dictation/WordChooser.h"
#include "records/SessionManifest.h"

namespace tolva {

using CaptureFlow::Phase;

using Kind = CaptureFlow::Landing::Kind;
using TakeLog::End;
using namespace TakeNotes;

namespace {

QString choiceName(TakePause::Choice choice)
{
    switch (choice) {
    case TakePause::Choice::paste: return QStringLiteral("paste");
    case TakePause::Choice::copy: return QStringLiteral("copy");
    case TakePause::Choice::send: return QStringLiteral("send");
    default: return QStringLiteral("other");
    }
}

} // namespace

// ---- Pauses --------------------------------------------------------------------------------------------------

Task<StretchWords> Dictation::transcribing(const Path& file, std::optional<Task<StretchWords>> after,
                                           std::shared_ptr<LiveSession> live,
                                           std::optional<Task<std::optional<LiveResult>>> outcome) const
{
    Promise<StretchWords> promise;
    FileWords* engine = m_ports.words;
    auto link = [promise, file, engine, live, outcome](StretchWords words) {
        const QString name = Paths::lastComponent(file);
        if (!engine) {
            if (live)
                live->cancel();
        } else if (auto heard = WordChooser::heard(file, *engine, live, outcome); heard) {
            Log::write(QStringLiteral("dictation: stretch %1 transcribed (%2 words%3)")
                           .arg(name)
                           .arg(heard->transcript.words.size())
                           .arg(heard->live ? QStringLiteral(", live") : QString()));
            words[name] = heard->transcript;
        } else {
            Log::write(QStringLiteral("dictation: stretch %1 not transcribed: %2").arg(name, heard.error().message));
        }
        promise.resolve(std::move(words));
    };
    // One stretch at a time, in stretch order: each link starts when the one before it is done.
    Executor background = m_background;
    if (after)
        after->then(background, link);
    else
        background([link] { link({}); });
    return promise.task();
}

void Dictation::didPause(Closed closed, AtStop at, std::optional<QString> check, bool deliverNow, bool forgotten)
{
    if (!closed.dir || !isCurrent(closed.id)) {
        landedBehind(closed, closed.dir);
        return;
    }
    Stretches record = m_stretches.value_or(Stretches{closed.id,
                                                      *closed.dir,
                                                      closed.zeroHost,
                                                      {},
                                                      std::nullopt,
                                                      nullptr,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      false,
                                                      std::nullopt});
    record.durations.push_back(closed.length);
    const Path file = Paths::join(*closed.dir, TakePause::partName(closed.part));
    record.words = transcribing(file, record.words, closed.live, closed.liveOutcome);
    record.live = closed.live;
    record.field = at.field;
    record.miss = at.miss;
    record.check = check;
    record.forgotten = forgotten;
    record.own = at.own;
    m_stretches = record;
    Log::write(QStringLiteral("dictation: capture %1 stretch %2 closed in %3 (%4 s)")
                   .arg(closed.id.description())
                   .arg(closed.part)
                   .arg(nameOf(*closed.dir), QString::number(closed.length, 'f', 1)));
    if (deliverNow)
        endPaused(TakePause::Choice::paste, std::nullopt);
    else if (CaptureFlow::waitsForWords(closed.part))
        waitForWords(closed.id, closed.stretch, record.words);
    else
        showPause();
}

void Dictation::waitForWords(ID id, int stretch, const std::optional<Task<StretchWords>>& words)
{
    m_wordsFor = stretch;
    if (words)
        words->then(m_ports.main, [this, life = m_life.watch(), id, stretch](const StretchWords& texts) {
            if (life.alive())
                wordsIn(id, stretch, texts, false);
        });
    else
        onMain([this, id, stretch] { wordsIn(id, stretch, std::nullopt, false); });
    m_deadlines.after(CaptureFlow::wordsWithin,
                      m_life.guard([this, id, stretch] { wordsIn(id, stretch, std::nullopt, true); }));
}

void Dictation::wordsIn(ID id, int stretch, const std::optional<StretchWords>& texts, bool timedOut)
{
    if (!m_wordsFor || *m_wordsFor != stretch || m_phase != Phase::stopping || !sameStretch(id, stretch) ||
        !m_stretches || m_stretches->id != id)
        return;
    m_wordsFor.reset();
    std::optional<bool> words;
    std::optional<Transcript> firstWords;
    std::optional<QString> firstCleaned;
    if (texts && !timedOut) {
        if (auto first = texts->find(TakePause::partName(1)); first != texts->end()) {
            QString cleaned = first->second.text;
            if (m_ports.cleaner)
                cleaned = m_ports.cleaner->traced(cleaned, first->second.locale, true).text;
            words = !cleaned.trimmed().isEmpty();
            firstWords = first->second;
            firstCleaned = cleaned;
        }
    }
    const Path dir = m_stretches->dir;
    const bool hasMarks = m_ports.ink && m_ports.ink->hasMarks(dir);
    if (firstWords) {
        if (auto voice = voiceContext(dir, hasMarks, !m_stretches->check.has_value())) {
            std::vector<VoiceRoute::Word> spoken;
            for (const Transcript::Word& word : firstWords->words)
                spoken.push_back({word.start, word.end, word.text});
            const VoiceRoute::Outcome route = VoiceRoute::decide(*firstCleaned, spoken, hasMarks, voice->nowhereToPaste,
                                                                 voice->agents, firstWords->locale);
            // A copy: a route that ends the take resets m_stretches while it still reads the record.
            const Stretches record = *m_stretches;
            if (routedAtPause(route, record, *voice))
                return;
        }
    }
    if (CaptureFlow::afterWords(words, hasMarks) == CaptureFlow::AfterWords::nothingCaptured) {
        Log::write(QStringLiteral("dictation: capture %1 nothing captured at its pause").arg(id.description()));
        const Stretches record = *m_stretches;
        m_stretches.reset();
        if (record.live)
            record.live->cancel();
        end(id, End::empty);
        m_trash.toTrash(dir, QStringLiteral("nothing captured"));
        becomeIdle();
        notify(CaptureFlow::nothingCaptured());
        return;
    }
    if (timedOut)
        Log::write(QStringLiteral("dictation: capture %1 words not in after %2 s; the bar")
                       .arg(id.description())
                       .arg(static_cast<int>(CaptureFlow::wordsWithin)));
    showPause();
}

void Dictation::showPause()
{
    if (!m_stretches)
        return;
    m_bar.askTrust(m_stretches->miss);
    setPhase(m_stretches->forgotten ? Phase::forgotten : Phase::paused);
    const qsizetype agents = m_bar.showChooser(m_stretches->check, true, true);
    if (m_ports.view)
        m_ports.view->say(QStringLiteral("Paused"), false);
    Log::write(QStringLiteral("dictation: pause chooser paste=%1 agents=%2")
                   .arg(boolText(m_stretches->check.has_value()))
                   .arg(agents));
}

void Dictation::resume()
{
    if (!paused() || !m_stretches || !m_capture || m_capture->id != m_stretches->id)
        return;
    const double before = m_stretches->before();
    const int part = static_cast<int>(m_stretches->durations.size()) + 1;
    const ID id = m_capture->id;
    logTake(id, TakeLog::resume(id));
    Log::write(QStringLiteral("dictation: capture %1 stretch %2 in %3")
                   .arg(id.description())
                   .arg(part)
                   .arg(nameOf(m_stretches->dir)));
    Capture capture = *m_capture;
    capture.pressedAt = m_clock.now();
    capture.pressedHost = m_clock.hostTime();
    capture.part = part;
    capture.pendingStop.reset();
    capture.lumoShown = false;
    capture.stretch = ++m_stretchSerial;
    m_capture = capture;
    newGuards(id, capture.stretch, part);
    watchForSound(id, capture.stretch, false);
    m_timelineShift = TakePause::shift(m_clock.hostTime(), m_stretches->zeroHost, before);
    setPhase(Phase::starting);
    if (onWillCapture)
        onWillCapture();
    showRecording(id, capture.stretch);
    if (m_ports.shaper) {
        if (auto plan = m_ports.shaper->plan())
            m_ports.shaper->prewarm(*plan);
    }
    beginCapture(id, capture.stretch, capture.pressedAt, Resume{m_stretches->dir, part, m_stretches->zeroHost, before},
                 nullptr);
}

void Dictation::discardPaused()
{
    if (!m_stretches)
        return;
    const Stretches record = *m_stretches;
    m_stretches.reset();
    if (record.live)
        Log::timed("paused stretch unheard", [&] { record.live->cancel(); });
    end(record.id, End::discarded);
    m_bar.trash(record.dir);
    becomeIdle();
    notify(QStringLiteral("Discarded"));
}

void Dictation::endPaused(TakePause::Choice choice, const std::optional<QString>& agent,
                          const std::optional<VoiceRoute::Context>& voice)
{
    const auto post = poster();
    if (!m_stretches || !m_capture || m_capture->id != m_stretches->id)
        return;
    const Stretches record = *m_stretches;
    m_stretches.reset();
    QString line = QStringLiteral("dictation: ending paused %1, %2").arg(nameOf(record.dir), choiceName(choice));
    if (agent)
        line += QStringLiteral(" to ") + *agent;
    Log::write(line);
    if (choice == TakePause::Choice::paste)
        m_delivery.take(record.id);
    setPhase(Phase::delivering);
    if (m_ports.view)
        m_ports.view->processing();
    auto finalizer = m_finalizer;
    Shaper* shaper = m_ports.shaper;
    auto run = [this, post, life = m_life.watch(), finalizer, shaper, record, choice, agent,
                voice](std::optional<StretchWords> words) {
        FinalizeInput input;
        input.stretchWords = std::move(words);
        input.shape = shaper ? shaper->plan() : std::nullopt;
        input.app = record.field ? record.field->app : std::nullopt;
        input.voice = voice;
        const FinalizeResult result = finalizer->finalize(record.dir, input);
        if (!life.alive())
            return;
        const bool spoken = voice.has_value();
        post([this, result, record, choice, agent, spoken] { endedPaused(result, record, choice, agent, spoken); });
    };
    if (record.words)
        record.words->then(m_background, [run](const StretchWords& words) { run(words); });
    else
        m_background([run] { run(std::nullopt); });
}

void Dictation::endedPaused(const FinalizeResult& result, const Stretches& record, TakePause::Choice choice,
                            const std::optional<QString>& agent, bool voice)
{
    const ID id = record.id;
    const bool current = isCurrent(id);
    keepCheck(result.liveCheck, id);
    if (!result.ready) {
        failed(id, couldNotSave());
        return;
    }
    if (!result.transcribed) {
        failed(id, result.recordingFailed ? QStringLiteral("Could not save the audio.")
                                          : QStringLiteral("Could not transcribe. Capture saved."));
        return;
    }
    const auto manifest = Log::timed("manifest read", [&] { return SessionManifest::read(record.dir); });
    const bool hasInk = manifest && !manifest->annotations.empty();
    const Bar bar{id, record.dir, result.text, result.shaped, hasInk, record.field, record.miss};
    const QString text = result.text.trimmed();
    auto barOrKeep = [&](const QString& why) {
        if (current) {
            showBar(bar, true, record.check);
            return;
        }
        Log::write(QStringLiteral("dictation: capture %1 kept behind (%2)").arg(id.description(), why));
        end(id, End::kept);
    };
    switch (choice) {
    case TakePause::Choice::copy:
        if (!text.isEmpty() || hasInk) {
            m_bar.copy(bar);
            if (current) {
                becomeIdle();
                notify(QStringLiteral("Copied"));
            }
            return;
        }
        Log::write(QStringLiteral("dictation: copy %1 (nothing said)").arg(nameOf(record.dir)));
        end(id, End::empty);
        if (current) {
            becomeIdle();
            notify(CaptureFlow::nothingCaptured());
        }
        return;
    case TakePause::Choice::send:
        // A spoken send must still name the same agent once the whole take is heard.
        if (voice && !(result.route.kind == VoiceRoute::Outcome::Kind::send && agent &&
                       m_agents.idFor(result.route.agent) == *agent)) {
            Log::write(
                QStringLiteral("route: send %1 no longer a route when finished; the bar").arg(nameOf(record.dir)));
            barOrKeep(QStringLiteral("send"));
            return;
        }
        if (agent && m_agents.isOffered(*agent)) {
            if (m_bar.send(bar, *agent, !current)) {
                if (voice)
                    Log::write(QStringLiteral("route: send %1 to %2")
                                   .arg(nameOf(record.dir), WordChooser::spoken(result.route.agent)));
                if (current) {
                    becomeIdle();
                    notify(m_bar.sentNotice(*agent));
                }
                return;
            }
            barOrKeep(QStringLiteral("send"));
            return;
        }
        if (current)
            alert(QStringLiteral("That agent is gone"));
        barOrKeep(QStringLiteral("send"));
        return;
    case TakePause::Choice::paste:
        Log::write(QStringLiteral("dictation: paste chosen"));
        deliver(result.text, result.shaped,
                Delivery{id, record.dir, record.field, record.miss, m_clock.now(), true, record.own});
        return;
    default: return;
    }
}

void Dictation::finishHeld(Stretches record, const QString& why, std::optional<ShapingPlan> plan,
                           const std::optional<VoiceRoute::Context>& voice)
{
    auto finalizer = m_finalizer;
    auto run = [finalizer, record, why, plan, voice](std::optional<StretchWords> words) {
        FinalizeInput input;
        input.stretchWords = std::move(words);
        input.shape = plan;
        input.voice = voice;
        input.app = record.field ? record.field->app : std::nullopt;
        const FinalizeResult result = finalizer->finalize(record.dir, input);
        Log::write(QStringLiteral("dictation: held %1 finished (%2; ready=%3 transcribed=%4)")
                       .arg(nameOf(record.dir), why, boolText(result.ready), boolText(result.transcribed)));
    };
    if (record.words)
        record.words->then(m_background, [run](const StretchWords& words) { run(words); });
    else
        m_background([run] { run(std::nullopt); });
}

} // namespace tolva
