// Spoken routes: a take that sends, runs a command or cancels instead of pasting.
#include "dictation/Dictation.h"

#include "base/Log.h"
#include "dictation/OfferText.h"
#include "dictation/TakeNotes.h"
#include "dictation/WordChooser.h"

namespace tolva {

using CaptureFlow::Phase;

using TakeLog::End;
using namespace TakeNotes;

// ---- Spoken routes -------------------------------------------------------------------------------------------

std::optional<VoiceRoute::Context> Dictation::voiceContext(const TakeSettings& settings, const Path& dir,
                                                           std::optional<bool> marks, bool nowhereToPaste) const
{
    // With no context the finalizer skips its routing step, so a take spoken while commands are
    // off is delivered as plain text.
    if (!settings.voiceCommands)
        return std::nullopt;
    VoiceRoute::Context context;
    context.agents = m_agents.labels();
    // An answer the caller already has about marks wins; otherwise the ink port is asked about the
    // folder, and a missing port counts as no marks.
    context.hasMarks = marks ? *marks : (m_ports.ink && m_ports.ink->hasMarks(dir));
    context.nowhereToPaste = nowhereToPaste;
    return context;
}

// True means the route has taken charge of the take, and the caller must not deliver it again.
// False for a near miss or no route comes before any state is touched, so ordinary delivery can go
// on.
bool Dictation::routed(const VoiceRoute::Outcome& route, const QString& text, bool shaped, const QList<Path>& marks,
                       const Delivery& delivery)
{
    using Kind = VoiceRoute::Outcome::Kind;
    if (route.kind == Kind::nearMiss || route.kind == Kind::none)
        return false;
    const ID id = delivery.id;
    // Read before the take is ended below. A take that a newer capture has overtaken must not put
    // the controller to rest or show a notice over that capture.
    const bool current = isCurrent(id);
    const QString name = nameOf(delivery.dir);
    m_delivery.done(id);
    switch (route.kind) {
    case Kind::send: {
        const Bar bar = barOf(delivery, text, shaped, !marks.isEmpty());
        // The route carries a label, and the agent behind it may have gone since the label was
        // listed. A missing agent and a failed send both fall through to the log line and the
        // handling below it.
        const auto aid = m_agents.idFor(route.agent);
        if (aid && m_bar.send(bar, *aid, !current)) {
            Log::write(QStringLiteral("route: send %1 to %2").arg(name, WordChooser::spoken(route.agent)));
            if (current) {
                becomeIdle();
                notify(QStringLiteral("Sent to ") + OfferText::shortened(route.agent));
            }
            return true;
        }
        Log::write(QStringLiteral("route: send %1 to %2 not sent (%3)")
                       .arg(name, WordChooser::spoken(route.agent),
                            aid ? QStringLiteral("send failed") : QStringLiteral("agent gone")));
        // The bar belongs to the current take, so an overtaken one is kept in the library instead
        // of being offered again.
        if (!current) {
            end(id, End::kept);
            return true;
        }
        showBar(bar, false, std::nullopt);
        if (!aid)
            alert(QStringLiteral("That agent is gone"));
        return true;
    }
    case Kind::sendLast:
        // Keeping needs no more than the end mark here, unlike at a pause, where the same callback
        // must also have the paused take finished.
        voiceSendLast(route.agent, id, delivery.dir, delivery.settings.library,
                      m_life.guard([this, id] { end(id, End::kept); }));
        return true;
    case Kind::command:
        if (!current) {
            Log::write(QStringLiteral("route: command %1 not run behind the next capture, %2 kept")
                           .arg(VoiceRoute::rawValue(route.command), name));
            end(id, End::kept);
            return true;
        }
        runCommand(id, delivery.dir, route.command);
        return true;
    case Kind::cancel:
        // A spoken cancel drops the delivery, not the capture: the take ends as kept and does not
        // go to the Trash.
        end(id, End::kept);
        Log::write(QStringLiteral("route: cancel ") + name);
        if (current) {
            becomeIdle();
            notify(QStringLiteral("Cancelled"));
        }
        return true;
    default: return false;
    }
}

void Dictation::runCommand(ID id, const Path& dir, VoiceRoute::Command command)
{
    // The take was the command and nothing else: it goes to the Trash, and the controller is at rest before
    // the command opens its window.
    end(id, End::discarded);
    m_trash.toTrash(dir, QStringLiteral("voice command"));
    becomeIdle();
    if (onCommand)
        onCommand(command);
}

// The take is itself a request to send an earlier capture. The lookup runs in the background and
// its result is handled through the poster. Each failure to send calls `keep`, so the caller
// decides how the request is preserved; success puts it in the Trash.
void Dictation::voiceSendLast(const QString& agent, ID id, const Path& dir, const Path& library,
                              std::function<void()> keep)
{
    const auto post = poster();
    const QString shortName = OfferText::shortened(agent);
    const auto aid = m_agents.idFor(agent);
    if (!aid) {
        Log::write(
            QStringLiteral("route: send last to %1: agent gone, %2 kept").arg(WordChooser::spoken(agent), nameOf(dir)));
        // Asked before keep(), which ends the take.
        const bool current = isCurrent(id);
        keep();
        if (current) {
            becomeIdle();
            alert(QStringLiteral("That agent is gone"));
        }
        return;
    }
    m_background([this, post, life = m_life.watch(), library, agent, shortName, aid, id, dir, keep] {
        const std::optional<Path> last = AgentOffers::lastCapture(library, dir);
        if (!life.alive())
            return;
        post([this, last, agent, shortName, aid, id, dir, keep] {
            // The take may have been ended while the lookup ran; then nothing is sent and its
            // folder is left as it is.
            if (m_ended.count(id))
                return;
            // Asked afresh, because another capture may have begun during the lookup.
            const bool current = isCurrent(id);
            // Captures by reference, which holds because it is called only within this posted
            // function. No error means success: the controller just goes to rest.
            auto finish = [&](const std::optional<QString>& error) {
                if (!current)
                    return;
                becomeIdle();
                if (error)
                    alert(*error);
            };
            if (!last) {
                Log::write(QStringLiteral("route: send last to %1: no capture, %2 kept")
                               .arg(WordChooser::spoken(agent), nameOf(dir)));
                keep();
                finish(QStringLiteral("No capture to send"));
                return;
            }
            const Result<void> sent = Log::timed("send stamp", [&] { return m_agents.send(*last, *aid); });
            if (!sent) {
                Log::failed(QStringLiteral("route: send last %1 failed").arg(nameOf(*last)), sent.error());
                keep();
                finish(QStringLiteral("Could not send. Capture saved."));
                return;
            }
            Log::write(QStringLiteral("route: send last %1 to %2").arg(nameOf(*last), WordChooser::spoken(agent)));
            // The request is discarded only after the send has succeeded, so a failed send cannot
            // lose what was said.
            end(id, End::discarded);
            m_trash.toTrash(dir, QStringLiteral("voice command"));
            finish(std::nullopt);
            if (current)
                notify(QStringLiteral("Sent to ") + shortName);
        });
    });
}

// The counterpart of routed() for a take still held at its pause. True means the route closed the
// pause; false leaves the held take untouched for the caller to offer.
bool Dictation::routedAtPause(const VoiceRoute::Outcome& route, const Stretches& record,
                              const VoiceRoute::Context& voice)
{
    using Kind = VoiceRoute::Outcome::Kind;
    const QString name = nameOf(record.dir);
    switch (route.kind) {
    case Kind::send:
        // The agent is looked up before anything is cleared, so when it is gone the pause can
        // still be shown.
        if (auto aid = m_agents.idFor(route.agent)) {
            endPaused(TakePause::Choice::send, *aid, voice);
            return true;
        }
        Log::write(QStringLiteral("route: send %1 to %2 not sent (agent gone); the bar")
                       .arg(name, WordChooser::spoken(route.agent)));
        return false;
    case Kind::sendLast: {
        // The pause is given up before the background lookup starts, and the delivering phase
        // covers the wait until voiceSendLast reports back.
        m_paused.clear();
        if (record.live)
            record.live->cancel();
        setPhase(Phase::delivering);
        m_view.processing();
        // Finished with its voice context, so that it is known as a request and never sent itself later.
        voiceSendLast(route.agent, record.id, record.dir, record.settings.library, m_life.guard([this, record, voice] {
            end(record.id, End::kept);
            m_paused.finish(record, QStringLiteral("voice send last"),
                            m_ports.shaper ? m_ports.shaper->plan() : std::nullopt, voice);
        }));
        return true;
    }
    case Kind::command:
        m_paused.clear();
        if (record.live)
            record.live->cancel();
        runCommand(record.id, record.dir, route.command);
        return true;
    case Kind::cancel:
        m_paused.clear();
        Log::write(QStringLiteral("route: cancel ") + name);
        // Cancelling at a pause still finishes the folder with its voice context, so the stretches
        // end as a complete capture that was not delivered.
        end(record.id, End::kept);
        m_paused.finish(record, QStringLiteral("voice cancel"), m_ports.shaper ? m_ports.shaper->plan() : std::nullopt,
                        voice);
        becomeIdle();
        notify(QStringLiteral("Cancelled"));
        return true;
    case Kind::nearMiss:
        Log::write(
            QStringLiteral("route: near miss (%1) %2 at its pause").arg(WordChooser::spoken(route.phrase), name));
        return false;
    case Kind::none: return false;
    }
    return false;
}

} // namespace tolva
