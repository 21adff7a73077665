/*
 * Carries a take between its phases on the main thread: presses, holds, Esc and chooser clicks are
 * looked up in the capture rules, and the answer starts, stops, queues or closes something.
 * `setPhase` stores the phase, tells the observer and posts a press that was queued during
 * stopping. `end` closes a take once and passes its paste turn on, while `becomeIdle` ends what is
 * left over and reports idle last. At quit, `finishForQuit` closes the open stretch, ends the
 * takes still open and waits a bounded time for running work.
 */
#include "dictation/Dictation.h"

#include "base/Log.h"
#include "dictation/StretchRecorder.h"
#include "dictation/TakeNotes.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cmath>

namespace tolva {

using CaptureFlow::Phase;
using CaptureFlow::Source;
using CaptureFlow::Stop;
using TakeLog::End;
using namespace TakeNotes;

void Dictation::notify(const QString& text) const { m_view.announce(text, false); }

void Dictation::alert(const QString& text) const { m_view.announce(text, true); }

void Dictation::onMain(std::function<void()> fn) { m_ports.main(m_life.guard(std::move(fn))); }

std::function<void(std::function<void()>)> Dictation::poster() const
{
    // Work on other threads reaches the controller only through this copy, never through `this`.
    return
        [main = m_ports.main, watch = m_life.watch()](std::function<void()> fn) { main(watch.guard(std::move(fn))); };
}

namespace {

/// A port the controller cannot do without.
template <typename Port> Port& required(Port* port)
{
    assert(port != nullptr);
    return *port;
}

std::shared_ptr<const Finalizer> makeFinalizer(const Dictation::Ports& ports)
{
    // The hooks below hold copies of the port functions rather than the controller, because
    // collaborators share this finalizer and may run it on another thread.
    Finalizer::Ports finalizing{ports.words, ports.cleaner, ports.shaper, ports.ink, ports.joiner, {}};
    if (ports.captureFinished) {
        finalizing.finished = [main = ports.main, fn = ports.captureFinished](const Path& dir) {
            main([fn, dir] { fn(dir); });
        };
    }
    finalizing.counted = [] { Settings::setRecordingsTotal(Settings::recordingsTotal() + 1); };
    return std::make_shared<const Finalizer>(std::move(finalizing));
}

} // namespace

// `m_ports` is declared first and filled before the other members read it; `m_deadlines` needs
// `m_clock`, and `m_delivery` and `m_paused` need `m_deadlines`, so the member order in the header
// has to stay.
Dictation::Dictation(Ports ports)
    : m_ports(std::move(ports)), m_view(required(m_ports.view)), m_agents(m_ports.agents), m_work(m_ports.background),
      m_background(m_work.executor()), m_clock(*m_ports.clock), m_deadlines(m_clock, m_ports.main),
      m_finalizer(makeFinalizer(m_ports)), m_trash(m_ports.trash, m_ports.discard, m_ports.main),
      m_delivery(m_deadlines, [this](ID stuck, ID waiter) { turnGivenUp(stuck, waiter); }),
      m_bar({m_ports.deliverer, m_view, &m_agents, &m_trash},
            {[this](ID id, End how) { end(id, how); }, [this](const QString& text) { alert(text); }}),
      m_paused({m_ports.words, m_ports.main, m_background, m_finalizer}, m_deadlines),
      m_late({m_ports.file, m_background, m_finalizer, &m_paused}),
      m_checks(m_ports.words, m_background), m_lastID{m_ports.pid, 0}
{
}

// `m_life` is the last member and so the first destroyed, before the collaborators its guarded
// callbacks reach.
Dictation::~Dictation() = default;

// ---- Phase ---------------------------------------------------------------------------------------------------

bool Dictation::wantsEsc() const { return CaptureFlow::wantsEsc(phase()); }

void Dictation::setPhase(Phase now)
{
    m_phase = now;
    if (m_ports.field) {
        const bool watch = now == Phase::starting || now == Phase::recording || now == Phase::stopping ||
                           now == Phase::paused || now == Phase::forgotten;
        if (watch)
            m_ports.field->startWakeWatch();
        else
            m_ports.field->stopWakeWatch();
    }
    if (now != Phase::stopping)
        m_landingWatch.reset();
    if (onStateChange)
        onStateChange(now);
    // Posted rather than answered here, since the caller may be halfway through its own steps:
    // `choose` sets delivering before it hands the text over.
    if (m_queuedPress && now != Phase::stopping)
        onMain([this] { answerQueuedPress(); });
}

void Dictation::logTake(ID id, const QString& line)
{
    if (!m_ended.count(id))
        Log::write(line);
}

void Dictation::end(ID id, End how)
{
    // The first end wins: a take ended as kept and later ended as aborted is logged as kept, and
    // gives its turn back once.
    if (!m_ended.insert(id).second)
        return;
    Log::write(TakeLog::end(id, how));
    m_behind.erase(id);
    // May run the next waiting take's paste action right here, before `end` returns.
    m_delivery.done(id);
    m_checks.ended(id);
}

void Dictation::becomeIdle()
{
    // A paused take still held at this point is finished as kept; `holdPaused` takes it out of
    // `m_paused` first to finish it with its own reason.
    if (const std::optional<Stretches> held = m_paused.take()) {
        Log::write(QStringLiteral("dictation: cancel kept %1 (paused, left)").arg(nameOf(held->dir)));
        end(held->id, End::kept);
        m_paused.finish(*held, QStringLiteral("left"), std::nullopt);
    }
    // A current take that arrives here without an end is closed as aborted, so that it can't keep
    // its paste turn and hold up later ones.
    if (m_take && !m_ended.count(m_take->id)) {
        Log::write(QStringLiteral("dictation: capture %1 left without an end").arg(m_take->id.description()));
        end(m_take->id, End::aborted);
    }
    m_take.reset();
    m_stopping.reset();
    m_mainDir.reset();
    m_paused.stopAwaiting();
    m_bar.clear();
    m_timelineShift = 0;
    stopGuards();
    Log::timed("lumo to rest", [this] { m_view.rest(); });
    // Last, so that observers of idle find the take, the bar and the guards already cleared.
    Log::timed("idle observers", [this] { setPhase(Phase::idle); });
}

void Dictation::answerQueuedPress()
{
    // If the phase is stopping again when this posted call runs, the press stays queued for the
    // next phase change.
    if (!m_queuedPress || phase() == Phase::stopping)
        return;
    const Source source = *m_queuedPress;
    m_queuedPress.reset();
    press(source);
    if (m_hold && m_hold->queued)
        claimHold();
}

// ---- Entry points --------------------------------------------------------------------------------------------

void Dictation::press(Source source)
{
    assertOnMain();
    switch (CaptureFlow::onPress(phase())) {
    case CaptureFlow::Press::start: start(source); break;
    case CaptureFlow::Press::stop: stop(CaptureFlow::stopFor(source)); break;
    case CaptureFlow::Press::queue:
        if (!m_queuedPress)
            m_queuedPress = source;
        break;
    case CaptureFlow::Press::startNew:
        // Checked before the current take is set aside, so that a denied microphone leaves its
        // delivery as it was.
        if (m_ports.audioIn && m_ports.audioIn->access() == MicAccess::denied) {
            alert(micNeeded());
            return;
        }
        if (m_take) {
            // The older take goes on without being current; `isBusy` counts it until `end` removes
            // it from `m_behind`.
            m_behind.insert(m_take->id);
            Log::write(QStringLiteral("dictation: capture %1 delivers behind").arg(m_take->id.description()));
            m_take.reset();
        }
        start(source);
        break;
    case CaptureFlow::Press::resume: choosePaused(TakePause::Choice::resume, std::nullopt); break;
    case CaptureFlow::Press::keepAndStartNew:
        keepBar(QStringLiteral("new capture"));
        start(source);
        break;
    }
}

void Dictation::holdDown(Source source, double lumoAfter)
{
    assertOnMain();
    // Tells this hold's press from one already queued: with a press waiting from before, the hold
    // isn't marked, and letting go can't withdraw that earlier press.
    const bool queuedBefore = m_queuedPress.has_value();
    m_hold = Hold{};
    m_lumoDelay = lumoAfter;
    press(source);
    m_lumoDelay = 0;
    if (!queuedBefore && m_queuedPress && m_hold)
        m_hold->queued = true;
    claimHold();
}

void Dictation::claimHold()
{
    // A hold is tied only to a take that is starting. One whose press stopped a take stays without
    // an ID, and its release then does nothing.
    if (!m_hold || m_hold->id || !m_take || m_take->pendingStop || m_phase != Phase::starting)
        return;
    m_hold = Hold{m_take->id, m_take->stretch, false};
}

void Dictation::holdUp(HoldEnd verdict)
{
    assertOnMain();
    if (!m_hold)
        return;
    const Hold hold = *m_hold;
    m_hold.reset();
    if (hold.id) {
        // The release counts only for the stretch it began: if the hold started stretch 1 and the
        // take has since resumed as stretch 2, letting go leaves stretch 2 running. A tap also
        // leaves the recording on.
        if (m_take && m_take->id == *hold.id && hold.stretch == m_take->stretch && !m_take->pendingStop &&
            isCapturing()) {
            if (verdict == HoldEnd::stop)
                stop(Stop::hold);
            else if (verdict == HoldEnd::cancel)
                stop(Stop::stray);
        }
        return;
    }
    // The key came up before the queued press was answered: a tap leaves that press to be answered
    // later, other verdicts withdraw it.
    if (hold.queued && verdict != HoldEnd::tap && m_queuedPress) {
        m_queuedPress.reset();
        Log::write(QStringLiteral("dictation: hold let go before its press was answered, nothing starts"));
    }
}

void Dictation::escape()
{
    assertOnMain();
    switch (CaptureFlow::onEsc(phase())) {
    case CaptureFlow::Esc::pass: break;
    case CaptureFlow::Esc::pause: stop(Stop::esc); break;
    case CaptureFlow::Esc::closeAndKeep:
        if (paused())
            holdPaused(QStringLiteral("saved"), QStringLiteral("Saved"));
        else
            choose(TakePause::Choice::save);
        break;
    }
}

void Dictation::inkActivity()
{
    assertOnMain();
    if (isCapturing() && m_take) {
        if (m_guards)
            m_guards->inked();
    }
}

void Dictation::stop(Stop why)
{
    assertOnMain();
    if (!m_take || !isCapturing() || m_take->pendingStop)
        return;
    logTake(m_take->id, TakeLog::stop(m_take->id, why, m_clock.hostTime() - m_take->pressedHost));
    if (why != Stop::stray)
        m_view.say(QStringLiteral("Stopped"), false);
    if (m_phase == Phase::recording) {
        beginStop(why);
        return;
    }
    // While the take is still starting, the reason is only noted and the view changes ahead of the
    // real stop. Later stops are turned away by the check above, so the first reason stands.
    m_take->pendingStop = why;
    if (why != Stop::stray)
        m_view.processing();
    else if (m_take->lumoShown)
        m_view.rest();
}

void Dictation::choosePaused(TakePause::Choice choice, const std::optional<QString>& agent)
{
    if (!paused())
        return;
    switch (TakePause::effect(choice)) {
    case TakePause::Effect::resume: resume(); break;
    case TakePause::Effect::discardNow: discardPaused(); break;
    case TakePause::Effect::holdNow: holdPaused(QStringLiteral("saved"), QStringLiteral("Saved")); break;
    case TakePause::Effect::endThenDeliver: endPaused(choice, agent); break;
    }
}

void Dictation::choose(TakePause::Choice choice, const std::optional<QString>& agent)
{
    assertOnMain();
    using Choice = TakePause::Choice;
    const CaptureFlow::OfferTo to = CaptureFlow::offerTo(phase(), m_bar.held().has_value());
    if (to == CaptureFlow::OfferTo::nothing)
        return;
    // Refused before anything changes, so that the take stays on offer for another choice when the
    // agent has gone.
    if (choice == Choice::send && !(agent && m_agents.isOffered(*agent))) {
        alert(QStringLiteral("That agent is gone"));
        return;
    }
    if (to == CaptureFlow::OfferTo::pause)
        return choosePaused(choice, agent);
    // A copy, because `becomeIdle` and `m_bar.clear` empty the bar while its values are still
    // needed.
    const Bar bar = *m_bar.held();
    switch (choice) {
    case Choice::copy:
        m_bar.copy(bar);
        becomeIdle();
        notify(QStringLiteral("Copied"));
        return;
    case Choice::discard:
        // Ended before `becomeIdle`, which closes a current take without an end as aborted.
        end(bar.id, End::discarded);
        m_bar.trash(bar.dir);
        becomeIdle();
        notify(QStringLiteral("Discarded"));
        return;
    case Choice::save:
        Log::write(QStringLiteral("dictation: cancel kept ") + nameOf(bar.dir));
        end(bar.id, End::kept);
        becomeIdle();
        notify(QStringLiteral("Saved"));
        return;
    case Choice::send:
        // When the send returns false, the phase is left alone here and no notice is shown.
        if (m_bar.send(bar, *agent, false)) {
            becomeIdle();
            notify(m_bar.sentNotice(*agent));
        }
        return;
    case Choice::paste:
        if (!bar.field.field())
            return;
        Log::write(QStringLiteral("dictation: paste chosen"));
        m_bar.clear();
        setPhase(Phase::delivering);
        m_view.processing();
        m_delivery.take(bar.id);
        deliver(bar.text, bar.shaped,
                Delivery{.id = bar.id,
                         .dir = bar.dir,
                         .field = bar.field,
                         .pressedAt = m_clock.now(),
                         .settings = bar.settings});
        return;
    case Choice::resume: return;
    }
}

void Dictation::keepBar(const QString& why)
{
    assertOnMain();
    // Covers a take on the bar or on the pause; in other phases nothing happens, so a take being
    // recorded goes on.
    if (m_phase == Phase::bar && m_bar.held()) {
        Log::write(QStringLiteral("dictation: cancel kept %1 (%2)").arg(nameOf(m_bar.held()->dir), why));
        end(m_bar.held()->id, End::kept);
        becomeIdle();
    } else if (paused()) {
        holdPaused(why, std::nullopt);
    }
}

void Dictation::holdPaused(const QString& why, const std::optional<QString>& notice)
{
    assertOnMain();
    // Taken out first, so that `becomeIdle` finds no paused take and does not finish it a second
    // time as left.
    const std::optional<Stretches> held = m_paused.take();
    if (!held)
        return;
    Log::write(QStringLiteral("dictation: cancel kept %1 (paused, %2)").arg(nameOf(held->dir), why));
    end(held->id, End::kept);
    m_paused.finish(*held, why, m_ports.shaper ? m_ports.shaper->plan() : std::nullopt);
    becomeIdle();
    if (notice)
        notify(*notice);
}

void Dictation::present()
{
    assertOnMain();
    if (!m_protocolAnnounced) {
        m_protocolAnnounced = true;
        Log::write(TakeLog::launch(m_ports.pid));
    }
    using Choice = TakePause::Choice;
    DictationView::Callbacks callbacks;
    // Guarded, because the view comes from outside and may keep these callbacks after the
    // controller is gone.
    callbacks.onPointerUp = m_life.guard([this] { press(Source::click); });
    callbacks.onResume = m_life.guard([this] { choose(Choice::resume); });
    callbacks.onCopy = m_life.guard([this] { choose(Choice::copy); });
    callbacks.onCancel = m_life.guard([this] { choose(Choice::discard); });
    callbacks.onSave = m_life.guard([this] { choose(Choice::save); });
    callbacks.onPaste = m_life.guard([this] { choose(Choice::paste); });
    callbacks.onSecondaryClick = m_life.guard([this] {
        if (m_phase == Phase::idle && onSecondaryClick)
            onSecondaryClick();
    });
    callbacks.onSend = m_life.guard([this](const QString& id) { choose(Choice::send, id); });
    m_view.setCallbacks(std::move(callbacks));
    m_view.present();
}

// ---- Quitting ------------------------------------------------------------------------------------------------

bool Dictation::finishForQuit(double wait, double workWait)
{
    // With the defaults, the two waits are bounded at 2000 ms for the stretch to close and then
    // 5000 ms for running work, so together they take about 7 seconds at most.
    assertOnMain();
    stopGuards();
    const auto waitFor = std::chrono::milliseconds(static_cast<int64_t>(wait * 1000));
    if (isCapturing() && m_take) {
        Promise<Done> closed;
        // Read here because the closure runs on the audio executor, while `m_paused` belongs to
        // the main thread.
        const double before = m_paused.before();
        // On the audio queue, after a start still in progress there: the wait below then bounds a sound server
        // or a disk that is slow to let go, and a stretch that was still opening is closed too.
        if (auto recorder = m_recorder; recorder && recorder->spec().stretch == m_take->stretch)
            m_ports.audio(
                [recorder, before, closed] { recorder->closeForQuit(before, [closed] { closed.resolve(Done{}); }); });
        else
            closed.resolve(Done{});
        if (!closed.task().wait(waitFor))
            Log::write(
                QStringLiteral("dictation: capture %1 not closed in time at quit").arg(m_take->id.description()));
    } else if (m_stopping && !m_stopping->closed) {
        if (!m_stopping->fileDone.task().wait(waitFor))
            Log::write(QStringLiteral("dictation: capture %1 stop not finished in time at quit")
                           .arg(m_stopping->id.description()));
    }
    // Cleared before the takes end: `end` gives turns back, and that would start a waiting paste
    // in the middle of quitting.
    m_delivery.clear();
    // A copy, because `end` erases from `m_behind` while the loop below runs.
    std::vector<ID> open(m_behind.begin(), m_behind.end());
    if (m_take)
        open.push_back(m_take->id);
    // Takes end in the order of their numbers: with 3 and 5 behind and 6 current, the log reads 3,
    // 5, 6.
    std::sort(open.begin(), open.end(), [](ID a, ID b) { return a.n < b.n; });
    for (ID id : open)
        end(id, End::aborted);
    Log::flush();
    const bool finished = m_work.close(std::chrono::milliseconds(static_cast<int64_t>(workWait * 1000)));
    // A check that has not finished by now never will: the copy of the voice it reads goes now.
    m_checks.removeLeftovers();
    Log::flush();
    return finished;
}

// ---- Small values --------------------------------------------------------------------------------------------

double DictationView::speechLevel(double db) { return std::pow(std::clamp((db + 46) / 26, 0.0, 1.0), 0.75); }

} // namespace tolva
