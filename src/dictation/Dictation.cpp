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

void Dictation::notify(const QString& text) const
{
    if (onNotice)
        onNotice(text);
}

void Dictation::alert(const QString& text) const
{
    if (onError)
        onError(text);
}

void Dictation::onMain(std::function<void()> fn) { m_ports.main(guarded(std::move(fn))); }

std::function<void(std::function<void()>)> Dictation::poster() const
{
    // Work on other threads reaches the controller only through this copy, never through `this`.
    return [main = m_ports.main, life = std::weak_ptr<int>(m_life)](std::function<void()> fn) {
        main([life, fn = std::move(fn)] {
            if (!life.expired())
                fn();
        });
    };
}

Dictation::Dictation(Ports ports)
    : m_ports(std::move(ports)), m_agents(m_ports.agents), m_work(m_ports.background), m_background(m_work.executor()),
      m_clock(*m_ports.clock), m_deadlines(m_clock, m_ports.main),
      m_trash(m_ports.trash, m_ports.discard, m_ports.main),
      m_delivery(m_deadlines, [this](ID stuck, ID waiter) { turnGivenUp(stuck, waiter); }), m_lastID{m_ports.pid, 0}
{
    Finalizer::Ports finalizing{m_ports.words, m_ports.cleaner, m_ports.shaper, m_ports.ink, m_ports.joiner, {}};
    if (m_ports.captureFinished) {
        finalizing.finished = [main = m_ports.main, fn = m_ports.captureFinished](const Path& dir) {
            main([fn, dir] { fn(dir); });
        };
    }
    finalizing.counted = [] { Settings::setRecordingsTotal(Settings::recordingsTotal() + 1); };
    m_finalizer = std::make_shared<const Finalizer>(std::move(finalizing));
}

Dictation::~Dictation() = default;

// ---- State ---------------------------------------------------------------------------------------------------

Phase Dictation::phase() const
{
    std::lock_guard lock(m_phaseMutex);
    return m_phaseNow;
}

bool Dictation::wantsEsc() const { return CaptureFlow::wantsEsc(phase()); }

uint32_t Dictation::windowID() const { return m_ports.view ? m_ports.view->windowID() : 0; }

void Dictation::setState(State state)
{
    m_state = state;
    const bool forgotten = m_stretches && m_stretches->forgotten;
    Phase now = Phase::idle;
    switch (state) {
    case State::idle: now = Phase::idle; break;
    case State::starting: now = Phase::starting; break;
    case State::recording: now = Phase::recording; break;
    case State::stopping: now = Phase::stopping; break;
    case State::processing: now = Phase::delivering; break;
    case State::offering: now = Phase::bar; break;
    case State::paused: now = forgotten ? Phase::forgotten : Phase::paused; break;
    }
    {
        std::lock_guard lock(m_phaseMutex);
        m_phaseNow = now;
    }
    if (m_ports.field) {
        const bool watch = now == Phase::starting || now == Phase::recording || now == Phase::stopping ||
                           now == Phase::paused || now == Phase::forgotten;
        if (watch)
            m_ports.field->startWakeWatch();
        else
            m_ports.field->stopWakeWatch();
    }
    if (now != Phase::stopping)
        m_landing.reset();
    if (onStateChange)
        onStateChange(state);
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
    if (!m_ended.insert(id).second)
        return;
    Log::write(TakeLog::end(id, how));
    m_behind.erase(id);
    m_delivery.done(id);
    if (auto check = m_checks.find(id); check != m_checks.end()) {
        const LiveCheck pending = check->second;
        m_checks.erase(check);
        runCheck(pending);
    }
}

void Dictation::becomeIdle()
{
    if (m_stretches) {
        Stretches held = *m_stretches;
        m_stretches.reset();
        Log::write(QStringLiteral("dictation: cancel kept %1 (paused, left)").arg(nameOf(held.dir)));
        end(held.id, End::kept);
        finishHeld(held, QStringLiteral("left"), std::nullopt);
    }
    if (m_capture && !m_ended.count(m_capture->id)) {
        Log::write(QStringLiteral("dictation: capture %1 left without an end").arg(m_capture->id.description()));
        end(m_capture->id, End::aborted);
    }
    m_capture.reset();
    m_stopping.reset();
    m_mainDir.reset();
    m_wordsFor.reset();
    m_bar.reset();
    m_timelineShift = 0;
    stopGuards();
    if (m_ports.view)
        Log::timed("lumo to rest", [this] { m_ports.view->rest(); });
    Log::timed("idle observers", [this] { setState(State::idle); });
}

void Dictation::answerQueuedPress()
{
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
    switch (CaptureFlow::onPress(phase())) {
    case CaptureFlow::Press::start: start(source); break;
    case CaptureFlow::Press::stop: stop(CaptureFlow::stopFor(source)); break;
    case CaptureFlow::Press::queue:
        if (!m_queuedPress)
            m_queuedPress = source;
        break;
    case CaptureFlow::Press::startNew:
        if (m_ports.audioIn && m_ports.audioIn->access() == MicAccess::denied) {
            alert(micNeeded());
            return;
        }
        if (m_capture) {
            m_behind.insert(m_capture->id);
            Log::write(QStringLiteral("dictation: capture %1 delivers behind").arg(m_capture->id.description()));
            m_capture.reset();
        }
        start(source);
        break;
    case CaptureFlow::Press::resume: pausedChoice(TakePause::Choice::resume, std::nullopt); break;
    case CaptureFlow::Press::keepAndStartNew:
        keepBar(QStringLiteral("new capture"));
        start(source);
        break;
    }
}

void Dictation::holdDown(Source source, double lumoAfter)
{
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
    if (!m_hold || m_hold->id || !m_capture || m_capture->pendingStop || m_state != State::starting)
        return;
    m_hold = Hold{m_capture->id, m_capture->stretch, false};
}

void Dictation::holdUp(HoldEnd verdict)
{
    if (!m_hold)
        return;
    const Hold hold = *m_hold;
    m_hold.reset();
    if (hold.id) {
        if (m_capture && m_capture->id == *hold.id && hold.stretch == m_capture->stretch && !m_capture->pendingStop &&
            isCapturing()) {
            if (verdict == HoldEnd::stop)
                stop(Stop::hold);
            else if (verdict == HoldEnd::cancel)
                stop(Stop::stray);
        }
        return;
    }
    if (hold.queued && verdict != HoldEnd::tap && m_queuedPress) {
        m_queuedPress.reset();
        Log::write(QStringLiteral("dictation: hold let go before its press was answered, nothing starts"));
    }
}

void Dictation::escape()
{
    switch (CaptureFlow::onEsc(phase())) {
    case CaptureFlow::Esc::pass: break;
    case CaptureFlow::Esc::pause: stop(Stop::esc); break;
    case CaptureFlow::Esc::closeAndKeep:
        if (m_state == State::paused)
            holdPaused(QStringLiteral("saved"), QStringLiteral("Saved"));
        else
            saveOffer();
        break;
    }
}

void Dictation::inkActivity()
{
    if (isCapturing() && m_capture) {
        if (m_guards)
            m_guards->inked();
    }
}

void Dictation::stop(Stop why)
{
    if (!m_capture || !isCapturing() || m_capture->pendingStop)
        return;
    logTake(m_capture->id, TakeLog::stop(m_capture->id, why, m_clock.hostTime() - m_capture->pressedHost));
    if (why != Stop::stray && m_ports.view)
        m_ports.view->say(QStringLiteral("Stopped"), false);
    if (m_state == State::recording) {
        beginStop(why);
        return;
    }
    m_capture->pendingStop = why;
    if (!m_ports.view)
        return;
    if (why != Stop::stray)
        m_ports.view->processing();
    else if (m_capture->lumoShown)
        m_ports.view->rest();
}

void Dictation::pausedChoice(TakePause::Choice choice, const std::optional<QString>& agent)
{
    if (m_state != State::paused)
        return;
    switch (TakePause::effect(choice)) {
    case TakePause::Effect::resume: resume(); break;
    case TakePause::Effect::discardNow: discardPaused(); break;
    case TakePause::Effect::holdNow: holdPaused(QStringLiteral("saved"), QStringLiteral("Saved")); break;
    case TakePause::Effect::endThenDeliver: endPaused(choice, agent); break;
    }
}

void Dictation::copyOffer()
{
    if (!onBar())
        return pausedChoice(TakePause::Choice::copy, std::nullopt);
    copy(*m_bar);
    becomeIdle();
    notify(QStringLiteral("Copied"));
}

void Dictation::discardOffer()
{
    if (!onBar())
        return pausedChoice(TakePause::Choice::discard, std::nullopt);
    const Bar bar = *m_bar;
    end(bar.id, End::discarded);
    trashDiscarded(bar.dir);
    becomeIdle();
    notify(QStringLiteral("Discarded"));
}

void Dictation::saveOffer()
{
    if (!onBar())
        return pausedChoice(TakePause::Choice::save, std::nullopt);
    Log::write(QStringLiteral("dictation: cancel kept ") + nameOf(m_bar->dir));
    end(m_bar->id, End::kept);
    becomeIdle();
    notify(QStringLiteral("Saved"));
}

void Dictation::sendOffer(const QString& agentID)
{
    const bool offering = m_state == State::offering && m_bar;
    if (!offering && m_state != State::paused)
        return;
    if (!m_agents.isOffered(agentID)) {
        alert(QStringLiteral("That agent is gone"));
        return;
    }
    if (offering) {
        if (sendBar(*m_bar, agentID, false))
            sentNotice(agentID);
    } else {
        pausedChoice(TakePause::Choice::send, agentID);
    }
}

void Dictation::pasteOffer()
{
    if (m_state == State::offering && m_bar) {
        if (!m_bar->field)
            return;
        Log::write(QStringLiteral("dictation: paste chosen"));
        const Bar bar = *m_bar;
        m_bar.reset();
        setState(State::processing);
        if (m_ports.view)
            m_ports.view->processing();
        m_delivery.take(bar.id);
        deliver(bar.text, bar.shaped,
                Delivery{bar.id, bar.dir, bar.field, bar.miss, m_clock.now(), true, std::nullopt});
    } else if (m_state == State::paused) {
        pausedChoice(TakePause::Choice::paste, std::nullopt);
    }
}

void Dictation::keepBar(const QString& why)
{
    if (m_state == State::offering && m_bar) {
        Log::write(QStringLiteral("dictation: cancel kept %1 (%2)").arg(nameOf(m_bar->dir), why));
        end(m_bar->id, End::kept);
        becomeIdle();
    } else if (m_state == State::paused) {
        holdPaused(why, std::nullopt);
    }
}

void Dictation::holdPaused(const QString& why, const std::optional<QString>& notice)
{
    if (!m_stretches)
        return;
    const Stretches held = *m_stretches;
    m_stretches.reset();
    Log::write(QStringLiteral("dictation: cancel kept %1 (paused, %2)").arg(nameOf(held.dir), why));
    end(held.id, End::kept);
    finishHeld(held, why, m_ports.shaper ? m_ports.shaper->plan() : std::nullopt);
    becomeIdle();
    if (notice)
        notify(*notice);
}

void Dictation::present()
{
    if (!m_protocolAnnounced) {
        m_protocolAnnounced = true;
        Log::write(TakeLog::launch(m_ports.pid));
    }
    if (!m_ports.view)
        return;
    DictationView::Callbacks callbacks;
    callbacks.onPointerUp = guarded([this] { press(Source::click); });
    callbacks.onResume = guarded([this] { pausedChoice(TakePause::Choice::resume, std::nullopt); });
    callbacks.onCopy = guarded([this] { copyOffer(); });
    callbacks.onCancel = guarded([this] { discardOffer(); });
    callbacks.onSave = guarded([this] { saveOffer(); });
    callbacks.onPaste = guarded([this] { pasteOffer(); });
    callbacks.onSecondaryClick = guarded([this] {
        if (m_state == State::idle && onSecondaryClick)
            onSecondaryClick();
    });
    std::weak_ptr<int> life = m_life;
    callbacks.onSend = [this, life](const QString& id) {
        if (!life.expired())
            sendOffer(id);
    };
    m_ports.view->setCallbacks(std::move(callbacks));
    m_ports.view->present();
}

void Dictation::showNotice(const QString& text, bool error)
{
    if (m_ports.view)
        m_ports.view->announce(text, error);
}

bool Dictation::isSphereParked() const { return m_ports.view && m_ports.view->parked(); }

void Dictation::setSphereParked(bool parked, const QString& reason)
{
    if (m_ports.view)
        m_ports.view->setParked(parked, reason);
}

void Dictation::showSphere(const QString& reason)
{
    if (!m_ports.view)
        return;
    m_ports.view->setParked(false, reason);
    m_ports.view->showRing();
}

// ---- Quitting ------------------------------------------------------------------------------------------------

bool Dictation::finishForQuit(double wait, double workWait)
{
    stopGuards();
    const auto waitFor = std::chrono::milliseconds(static_cast<int64_t>(wait * 1000));
    if (isCapturing() && m_capture) {
        Promise<Done> closed;
        const double before = m_stretches ? m_stretches->before() : 0;
        if (auto recorder = m_recorder; recorder && recorder->spec().stretch == m_capture->stretch)
            recorder->closeForQuit(before, [closed] { closed.resolve(Done{}); });
        else
            closed.resolve(Done{});
        if (!closed.task().wait(waitFor))
            Log::write(
                QStringLiteral("dictation: capture %1 not closed in time at quit").arg(m_capture->id.description()));
    } else if (m_stopping && !m_stopping->closed) {
        if (!m_stopping->fileDone.task().wait(waitFor))
            Log::write(QStringLiteral("dictation: capture %1 stop not finished in time at quit")
                           .arg(m_stopping->id.description()));
    }
    m_delivery.clear();
    std::vector<ID> open(m_behind.begin(), m_behind.end());
    if (m_capture)
        open.push_back(m_capture->id);
    std::sort(open.begin(), open.end(), [](ID a, ID b) { return a.n < b.n; });
    for (ID id : open)
        end(id, End::aborted);
    Log::flush();
    const bool finished = m_work.close(std::chrono::milliseconds(static_cast<int64_t>(workWait * 1000)));
    Log::flush();
    return finished;
}

// ---- Small values --------------------------------------------------------------------------------------------

QString rawValue(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::sent: return QStringLiteral("sent");
    case PasteOutcome::offerCopy: return QStringLiteral("offerCopy");
    case PasteOutcome::empty: return QStringLiteral("empty");
    }
    return {};
}

double DictationView::speechLevel(double db) { return std::pow(std::clamp((db + 46) / 26, 0.0, 1.0), 0.75); }

} // namespace tolva
