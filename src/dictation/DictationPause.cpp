// A paused take as the controller drives it: its chooser, resuming it, and ending it by a choice.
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

// ---- Pauses ----------------------------------------------------------------------------------------------------

void Dictation::didPause(Closed closed, AtStop at, std::optional<QString> check, AfterStretch after)
{
    if (!closed.dir || !isCurrent(closed.id)) {
        landedBehind(closed, closed.dir);
        return;
    }
    m_paused.add(closed, at, check, after.forgotten);
    Log::write(QStringLiteral("dictation: capture %1 stretch %2 closed in %3 (%4 s)")
                   .arg(closed.id.description())
                   .arg(closed.part)
                   .arg(nameOf(*closed.dir), QString::number(closed.length, 'f', 1)));
    if (after.deliverNow)
        endPaused(TakePause::Choice::paste, std::nullopt);
    else if (CaptureFlow::waitsForWords(closed.part))
        m_paused.awaitWords(closed.stretch, [this, id = closed.id, stretch = closed.stretch](
                                                const std::optional<StretchWords>& texts, bool timedOut) {
            wordsIn(id, stretch, texts, timedOut);
        });
    else
        showPause();
}

void Dictation::wordsIn(ID id, int stretch, const std::optional<StretchWords>& texts, bool timedOut)
{
    if (!m_paused.awaits(stretch) || m_phase != Phase::stopping || !sameStretch(id, stretch) || !m_paused.holds(id))
        return;
    m_paused.stopAwaiting();
    std::optional<PausedTake::FirstWords> first;
    if (texts && !timedOut)
        first = PausedTake::firstWords(*texts, m_ports.cleaner);
    const std::optional<bool> words = first ? std::optional<bool>(!first->cleaned.trimmed().isEmpty()) : std::nullopt;
    // A copy: a route that ends the take takes the record away while it is still read.
    const Stretches record = *m_paused.held();
    const Path dir = record.dir;
    const bool hasMarks = m_ports.ink && m_ports.ink->hasMarks(dir);
    if (first) {
        if (auto voice = voiceContext(record.settings, dir, hasMarks, !record.check.has_value())) {
            std::vector<VoiceRoute::Word> spoken;
            for (const Transcript::Word& word : first->transcript.words)
                spoken.push_back({word.start, word.end, word.text});
            const VoiceRoute::Outcome route = VoiceRoute::decide(
                first->cleaned, spoken, hasMarks, voice->nowhereToPaste, voice->agents, first->transcript.locale);
            if (routedAtPause(route, record, *voice))
                return;
        }
    }
    if (CaptureFlow::afterWords(words, hasMarks) == CaptureFlow::AfterWords::nothingCaptured) {
        Log::write(QStringLiteral("dictation: capture %1 nothing captured at its pause").arg(id.description()));
        m_paused.clear();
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
    const std::optional<Stretches>& held = m_paused.held();
    if (!held)
        return;
    m_bar.askTrust(held->field);
    setPhase(held->forgotten ? Phase::forgotten : Phase::paused);
    const qsizetype agents = m_bar.showChooser(held->check, true, true);
    m_view.say(QStringLiteral("Paused"), false);
    Log::write(QStringLiteral("dictation: pause chooser paste=%1 agents=%2")
                   .arg(boolText(held->check.has_value()))
                   .arg(agents));
}

void Dictation::resume()
{
    if (!paused() || !m_take || !m_paused.holds(m_take->id))
        return;
    const Stretches& held = *m_paused.held();
    const double before = held.before();
    const int part = static_cast<int>(held.durations.size()) + 1;
    const ID id = m_take->id;
    logTake(id, TakeLog::resume(id));
    Log::write(
        QStringLiteral("dictation: capture %1 stretch %2 in %3").arg(id.description()).arg(part).arg(nameOf(held.dir)));
    Take take = *m_take;
    take.settings = TakeSettings::read();
    take.pressedAt = m_clock.now();
    take.pressedHost = m_clock.hostTime();
    take.part = part;
    take.pendingStop.reset();
    take.lumoShown = false;
    take.stretch = ++m_stretchSerial;
    m_take = take;
    newGuards(id, take.stretch, part);
    watchForSound(id, take.stretch, false);
    m_timelineShift = TakePause::shift(m_clock.hostTime(), held.zeroHost, before);
    setPhase(Phase::starting);
    if (onWillCapture)
        onWillCapture();
    showRecording(id, take.stretch);
    if (m_ports.shaper) {
        if (auto plan = m_ports.shaper->plan())
            m_ports.shaper->prewarm(*plan);
    }
    beginCapture(id, take.stretch, take.pressedAt, Resume{held.dir, part, held.zeroHost, before}, nullptr);
}

void Dictation::discardPaused()
{
    const std::optional<Stretches> record = m_paused.take();
    if (!record)
        return;
    if (record->live)
        Log::timed("paused stretch unheard", [&] { record->live->cancel(); });
    end(record->id, End::discarded);
    m_bar.trash(record->dir);
    becomeIdle();
    notify(QStringLiteral("Discarded"));
}

void Dictation::endPaused(TakePause::Choice choice, const std::optional<QString>& agent,
                          const std::optional<VoiceRoute::Context>& voice)
{
    if (!m_take || !m_paused.holds(m_take->id))
        return;
    const Stretches record = *m_paused.take();
    QString line = QStringLiteral("dictation: ending paused %1, %2").arg(nameOf(record.dir), choiceName(choice));
    if (agent)
        line += QStringLiteral(" to ") + *agent;
    Log::write(line);
    if (choice == TakePause::Choice::paste)
        m_delivery.take(record.id);
    setPhase(Phase::delivering);
    m_view.processing();
    FinalizeInput input;
    input.app = record.field.app();
    input.settings = record.settings;
    input.voice = voice;
    m_paused.finalize(
        record, std::move(input), m_ports.shaper,
        [this, post = poster(), life = m_life.watch(), record, choice, agent,
         spoken = voice.has_value()](const FinalizeResult& result) {
            if (!life.alive())
                return;
            post([this, result, record, choice, agent, spoken] { endedPaused(result, record, choice, agent, spoken); });
        });
}

void Dictation::endedPaused(const FinalizeResult& result, const Stretches& record, TakePause::Choice choice,
                            const std::optional<QString>& agent, bool voice)
{
    using Ending = PausedTake::Ending;
    const ID id = record.id;
    const bool current = isCurrent(id);
    if (!finished(id, result))
        return;
    const auto manifest = Log::timed("manifest read", [&] { return SessionManifest::read(record.dir); });
    const bool hasInk = manifest && !manifest->annotations.empty();
    const Bar bar{.id = id,
                  .dir = record.dir,
                  .text = result.text,
                  .shaped = result.shaped,
                  .hasInk = hasInk,
                  .field = record.field,
                  .settings = record.settings};
    auto barOrKeep = [&](const QString& why) {
        if (current) {
            showBar(bar, true, record.check);
            return;
        }
        Log::write(QStringLiteral("dictation: capture %1 kept behind (%2)").arg(id.description(), why));
        end(id, End::kept);
    };
    const bool sending = choice == TakePause::Choice::send;
    const bool stillNamed = sending && voice && result.route.kind == VoiceRoute::Outcome::Kind::send && agent &&
                            m_agents.idFor(result.route.agent) == *agent;
    const bool offered = sending && (!voice || stillNamed) && agent && m_agents.isOffered(*agent);
    switch (PausedTake::ending(choice, !result.text.trimmed().isEmpty() || hasInk, voice, stillNamed, offered)) {
    case Ending::copy:
        m_bar.copy(bar);
        if (current) {
            becomeIdle();
            notify(QStringLiteral("Copied"));
        }
        return;
    case Ending::nothingSaid:
        Log::write(QStringLiteral("dictation: copy %1 (nothing said)").arg(nameOf(record.dir)));
        end(id, End::empty);
        if (current) {
            becomeIdle();
            notify(CaptureFlow::nothingCaptured());
        }
        return;
    case Ending::noLongerRouted:
        Log::write(QStringLiteral("route: send %1 no longer a route when finished; the bar").arg(nameOf(record.dir)));
        barOrKeep(QStringLiteral("send"));
        return;
    case Ending::send:
        if (!m_bar.send(bar, *agent, !current)) {
            barOrKeep(QStringLiteral("send"));
            return;
        }
        if (voice)
            Log::write(QStringLiteral("route: send %1 to %2")
                           .arg(nameOf(record.dir), WordChooser::spoken(result.route.agent)));
        if (current) {
            becomeIdle();
            notify(m_bar.sentNotice(*agent));
        }
        return;
    case Ending::agentGone:
        if (current)
            alert(QStringLiteral("That agent is gone"));
        barOrKeep(QStringLiteral("send"));
        return;
    case Ending::paste:
        Log::write(QStringLiteral("dictation: paste chosen"));
        deliver(result.text, result.shaped,
                Delivery{.id = id,
                         .dir = record.dir,
                         .field = record.field,
                         .pressedAt = m_clock.now(),
                         .own = record.own,
                         .settings = record.settings});
        return;
    case Ending::none: return;
    }
}

} // namespace tolva
