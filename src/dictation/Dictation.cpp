#include "dictation/Dictation.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Text.h"
#include "dictation/StretchRecorder.h"
#include "dictation/TakeMeta.h"
#include "dictation/WordChooser.h"
#include "library/Library.h"
#include "records/DictationMeta.h"
#include "records/SessionManifest.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

#include <algorithm>
#include <cassert>

namespace tolva {

using CaptureFlow::Phase;
using CaptureFlow::Source;
using Kind = CaptureFlow::Landing::Kind;
using CaptureFlow::Stop;
using TakeLog::End;

namespace {

QString nameOf(const Path& dir) { return Paths::lastComponent(dir); }

QString describe(const Error& error)
{
    return QStringLiteral("%1 %2: %3").arg(error.domain).arg(error.code).arg(error.message);
}

QString micNeeded() { return QStringLiteral("Microphone access needed for dictation"); }

QString couldNotSave() { return QStringLiteral("Could not save the capture."); }

bool liveTranscriptionOn()
{
    const SettingsStore& store = SettingsStore::standard();
    const QString key = QStringLiteral("liveTranscription");
    return !(store.isStored(key) && store.value(key).isBool() && !store.value(key).toBool());
}

QString choiceName(TakePause::Choice choice)
{
    switch (choice) {
    case TakePause::Choice::paste: return QStringLiteral("paste");
    case TakePause::Choice::copy: return QStringLiteral("copy");
    case TakePause::Choice::send: return QStringLiteral("send");
    default: return QStringLiteral("other");
    }
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

template <class Fn> std::function<void()> Dictation::guarded(Fn fn)
{
    std::weak_ptr<int> life = m_life;
    return [life, fn = std::move(fn)]() mutable {
        if (!life.expired())
            fn();
    };
}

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
    : m_ports(std::move(ports)), m_work(m_ports.background), m_background(m_work.executor()), m_clock(*m_ports.clock),
      m_deadlines(m_clock, m_ports.main), m_trash(m_ports.trash, m_ports.discard, m_ports.main),
      m_delivery(m_deadlines, [this](ID stuck, ID waiter) { turnGivenUp(stuck, waiter); }), m_lastID{m_ports.pid, 0}
{
    Finalizer::Ports finalizing{m_ports.words, m_ports.cleaner, m_ports.shaper, m_ports.ink, m_ports.joiner, {}};
    if (m_ports.captureFinished) {
        finalizing.finished = [main = m_ports.main, fn = m_ports.captureFinished](const Path& dir) {
            main([fn, dir] { fn(dir); });
        };
    }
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
    if (!agentIsLive(agentID)) {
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
    if (onSphereParkChange)
        onSphereParkChange();
}

void Dictation::showSphere(const QString& reason)
{
    if (!m_ports.view)
        return;
    m_ports.view->setParked(false, reason);
    if (onSphereParkChange)
        onSphereParkChange();
    m_ports.view->showRing();
}

// ---- Starting ------------------------------------------------------------------------------------------------

void Dictation::start(Source source)
{
    if (!m_ports.audioIn) {
        alert(QStringLiteral("No microphone"));
        return;
    }
    const MicAccess access = m_ports.audioIn->access();
    if (access == MicAccess::denied) {
        alert(micNeeded());
        return;
    }
    const ID id = m_lastID.next();
    m_lastID = id;
    ++m_stretchSerial;
    Capture capture;
    capture.id = id;
    capture.pressedAt = m_clock.now();
    capture.pressedHost = m_clock.hostTime();
    capture.stretch = m_stretchSerial;
    m_capture = capture;
    const int stretch = capture.stretch;
    m_bar.reset();
    m_timelineShift = 0;
    logTake(id, TakeLog::start(id, source));
    setState(State::starting);
    if (onWillCapture)
        onWillCapture();
    showRecording(id, stretch);

    std::optional<ShapingPlan> plan = m_ports.shaper ? m_ports.shaper->plan() : std::nullopt;
    std::shared_ptr<ShapingStream> stream;
    if (m_ports.shaper) {
        if (plan)
            m_ports.shaper->prewarm(*plan);
        const auto pid = m_ports.field ? m_ports.field->frontmostPid() : std::nullopt;
        stream = m_ports.shaper->stream(plan, pid);
    }
    newGuards(id, stretch, 1);
    watchForSound(id, stretch, false);
    const QDateTime pressedAt = capture.pressedAt;
    if (access == MicAccess::authorized) {
        beginCapture(id, stretch, pressedAt, std::nullopt, stream);
        return;
    }
    m_ports.audioIn->requestAccess(
        [this, life = std::weak_ptr<int>(m_life), id, stretch, pressedAt, stream](bool granted) {
            if (life.expired() || !sameStretch(id, stretch) || m_state != State::starting)
                return;
            if (granted) {
                watchForSound(id, stretch, false);
                beginCapture(id, stretch, pressedAt, std::nullopt, stream);
                return;
            }
            end(id, End::failed);
            becomeIdle();
            alert(micNeeded());
        });
}

void Dictation::showRecording(ID id, int stretch)
{
    auto show = guarded([this, id, stretch] {
        if (!sameStretch(id, stretch) || m_capture->pendingStop || !isCapturing())
            return;
        m_capture->lumoShown = true;
        if (m_ports.view) {
            m_ports.view->speaking();
            m_ports.view->say(QStringLiteral("Recording"), false);
        }
    });
    if (m_lumoDelay > 0)
        m_deadlines.after(m_lumoDelay, show);
    else
        show();
}

void Dictation::beginCapture(ID id, int stretch, const QDateTime& pressedAt, const std::optional<Resume>& resume,
                             std::shared_ptr<ShapingStream> stream)
{
    const auto post = poster();
    StretchRecorder::Spec spec;
    spec.id = id;
    spec.part = resume ? resume->part : 1;
    spec.stretch = stretch;
    spec.pressedAt = pressedAt;
    spec.resume = resume;
    spec.stream = std::move(stream);
    spec.library = Settings::saveDirURL();
    spec.deviceUID = Settings::micDeviceUID();
    spec.locale = Settings::transcriptLocale();
    spec.liveOn = liveTranscriptionOn();

    StretchRecorder::Hooks hooks;
    hooks.folderMade = [this, post, id, stretch](const Path& dir) {
        post([this, id, stretch, dir] {
            if (sameStretch(id, stretch) && isCapturing())
                m_mainDir = dir;
        });
    };
    hooks.firstSample = [this, post, id, stretch, resume](double time) {
        post([this, id, stretch, time, resume] { firstSample(id, stretch, time, resume); });
    };
    hooks.buffer = [this, post, id, stretch](double channelDb, bool voice) {
        post([this, id, stretch, channelDb, voice] {
            if (m_ports.view)
                m_ports.view->setLevel(DictationView::speechLevel(channelDb));
            if (voice)
                heard(id, stretch);
        });
    };
    hooks.liveStarted = [this, post, id, stretch] {
        post([this, id, stretch] {
            if (sameStretch(id, stretch))
                if (m_guards)
                    m_guards->listening();
        });
    };
    hooks.words = [this, post, id, stretch] { post([this, id, stretch] { heard(id, stretch); }); };

    auto recorder = std::make_shared<StretchRecorder>(
        std::move(spec), std::move(hooks),
        StretchRecorder::Ports{m_ports.audioIn, m_ports.live, &m_trash, m_ports.file});
    m_recorder = recorder;
    m_ports.audio([this, post, life = std::weak_ptr<int>(m_life), recorder, id, stretch] {
        const StretchRecorder::Opened opened = recorder->open();
        if (opened == StretchRecorder::Opened::running) {
            if (!life.expired())
                post([this, id, stretch] { sessionRunning(id, stretch); });
            return;
        }
        recorder->abort();
        if (life.expired())
            return;
        // A stretch that never got going says why: no microphone, or nowhere to save it.
        const QString notice =
            opened == StretchRecorder::Opened::noDevice ? QStringLiteral("No microphone") : couldNotSave();
        post([this, id, stretch, notice] {
            const bool current = sameStretch(id, stretch);
            captureAborted(id, stretch);
            if (current)
                alert(notice);
        });
    });
}

void Dictation::sessionRunning(ID id, int stretch)
{
    if (sameStretch(id, stretch) && m_state == State::starting) {
        setState(State::recording);
        watchForSound(id, stretch, true);
        if (auto pending = m_capture->pendingStop)
            beginStop(*pending);
        return;
    }
    if (auto recorder = m_recorder; recorder && recorder->spec().id == id && recorder->spec().stretch == stretch) {
        m_ports.audio([recorder] { recorder->abort(); });
        onMain([this, id, stretch] { captureAborted(id, stretch); });
    }
}

void Dictation::captureAborted(ID id, int stretch)
{
    if (!sameStretch(id, stretch))
        return;
    stopGuards();
    if (m_stretches && m_stretches->id == id) {
        returnToPause(std::nullopt);
        return;
    }
    end(id, End::failed);
    becomeIdle();
}

// ---- Samples and guards --------------------------------------------------------------------------------------

void Dictation::firstSample(ID id, int stretch, double time, std::optional<Resume> resume)
{
    if (resume && m_stretches && m_stretches->dir == resume->dir)
        m_timelineShift = TakePause::shift(time, resume->zeroHost, resume->before);
    if (sameStretch(id, stretch) && m_guards)
        m_guards->firstSample();
}

void Dictation::heard(ID id, int stretch)
{
    if (sameStretch(id, stretch) && m_guards)
        m_guards->heard();
}

void Dictation::newGuards(ID id, int stretch, int part)
{
    stopGuards();
    StretchGuards::Hooks hooks;
    hooks.starting = [this, id, stretch] { return sameStretch(id, stretch) && m_state == State::starting; };
    hooks.recording = [this, id, stretch] {
        return sameStretch(id, stretch) && m_state == State::recording && !m_capture->pendingStop;
    };
    hooks.stop = [this](Stop why) { stop(why); };
    hooks.noSound = [this, id, stretch] { noSound(id, stretch); };
    // The audio side answers for the stretch it records; a recorder of another stretch counts as heard.
    auto ask = [this, stretch](auto read, auto otherwise, auto answer) {
        const auto post = poster();
        auto recorder = m_recorder;
        m_ports.audio([post, recorder, stretch, read, otherwise, answer] {
            const auto value = recorder && recorder->spec().stretch == stretch ? read(*recorder) : otherwise;
            post([answer, value] { answer(value); });
        });
    };
    hooks.askVoiced = [ask](std::function<void(bool)> answer) {
        ask([](const StretchRecorder& r) { return r.voiced(); }, false, std::move(answer));
    };
    hooks.askSamples = [ask](std::function<void(int64_t)> answer) {
        ask([](const StretchRecorder& r) { return r.samples(); }, int64_t(1), std::move(answer));
    };
    m_guards = std::make_unique<StretchGuards>(m_clock, m_ports.main, part, std::move(hooks));
}

void Dictation::stopGuards()
{
    if (!m_guards)
        return;
    m_guards->stop();
    // A guard may be what called here: it is let go of once its call has returned.
    m_ports.main([retired = std::shared_ptr<StretchGuards>(std::move(m_guards))] {});
}

void Dictation::watchForSound(ID id, int stretch, bool running)
{
    if (sameStretch(id, stretch) && m_guards)
        m_guards->watchForSound(running);
}

void Dictation::noSound(ID id, int stretch)
{
    if (!sameStretch(id, stretch))
        return;
    if (!m_capture->pendingStop)
        logTake(id, TakeLog::stop(id, Stop::noSound, m_clock.hostTime() - m_capture->pressedHost));
    m_capture->pendingStop = Stop::noSound;
    stopGuards();
    m_mainDir.reset();
    Log::write(QStringLiteral("dictation: capture %1 stretch %2: no sound from the microphone")
                   .arg(id.description())
                   .arg(m_capture->part));
    if (auto recorder = m_recorder; recorder && recorder->spec().stretch == stretch) {
        m_ports.audio([recorder] { recorder->abort(); });
        onMain([this, id, stretch] { captureAborted(id, stretch); });
    }
    if (CaptureFlow::landing(Stop::noSound, m_capture->part, true, false, false).kind == Kind::pauseAgain) {
        returnToPause(CaptureFlow::noSound());
        return;
    }
    end(id, End::failed);
    becomeIdle();
    alert(CaptureFlow::noSound());
}

// ---- Stopping and landing ------------------------------------------------------------------------------------

void Dictation::beginStop(Stop why)
{
    const auto post = poster();
    if (m_state != State::recording || !m_capture)
        return;
    m_capture->pendingStop.reset();
    stopGuards();
    const int part = m_capture->part;
    const int stretch = m_capture->stretch;
    const int ink = m_guards ? m_guards->ink() : 0;
    const ID id = m_capture->id;
    const double before = m_stretches ? m_stretches->before() : 0;
    const bool isStray = why == Stop::stray;
    const bool judgeEmpty = CaptureFlow::judgesEmpty(why);
    const bool forInk = (m_mainDir && m_ports.ink && m_ports.ink->hasMarks(*m_mainDir)) || (ink % 2 == 1);
    m_mainDir.reset();
    const int serial = ++m_stopSerial;
    Promise<Done> fileDone;
    setState(State::stopping);
    m_stopping = Stopping{id, why, part, stretch, serial, fileDone, std::nullopt, std::nullopt, false};
    if (m_ports.view) {
        if (!isStray)
            m_ports.view->processing();
        else if (m_capture->lumoShown)
            m_ports.view->rest();
    }
    if (auto recorder = m_recorder; recorder && recorder->spec().stretch == stretch) {
        m_ports.audio(
            [this, post, life = std::weak_ptr<int>(m_life), recorder, isStray, judgeEmpty, ink, before, fileDone] {
                recorder->close(isStray, judgeEmpty, ink, before, [this, post, life, fileDone](Closed closed) {
                    fileDone.resolve(Done{});
                    if (!life.expired())
                        post([this, closed] { closedFile(closed); });
                });
            });
    }
    m_deadlines.after(CaptureFlow::landWithin, guarded([this, serial] { landOverdue(serial); }));
    if (!CaptureFlow::readsField(why))
        return;
    if (!CaptureFlow::forcedPause(why) && ownStop) {
        if (auto own = ownStop(forInk)) {
            Log::write(
                QStringLiteral("dictation: capture %1 taken by the welcome (%2)")
                    .arg(id.description(), own->pastes ? QStringLiteral("its field") : QStringLiteral("its drawing")));
            AtStop at{std::nullopt, std::nullopt, PasteDecision::pasteIt(), *own};
            post([this, serial, at] { fieldRead(serial, at); });
            return;
        }
    }
    readField(serial, forInk);
}

void Dictation::readField(int serial, bool forInk)
{
    FieldReader* field = m_ports.field;
    if (!field) {
        onMain([this, serial] { fieldRead(serial, AtStop::unread()); });
        return;
    }
    m_background([this, life = std::weak_ptr<int>(m_life), field, serial, forInk] {
        const FieldReader::Snapshot snap = field->snapshot();
        std::optional<QString> miss;
        if (!snap.target) {
            miss = snap.miss;
            Log::write(QStringLiteral("dictation: target ") + snap.miss);
        } else {
            Log::write(QStringLiteral("dictation: target ok"));
        }
        field->decision(QStringLiteral("\u2026"), snap.target, miss, forInk, true,
                        [this, life, serial, miss](PasteDecision decision, std::optional<FocusedField> target) {
                            if (life.expired())
                                return;
                            AtStop at{target, target ? std::nullopt : miss, std::move(decision), std::nullopt};
                            fieldRead(serial, std::move(at));
                        });
    });
}

void Dictation::fieldRead(int serial, AtStop atStop)
{
    if (!m_stopping || m_stopping->serial != serial)
        return;
    m_stopping->atStop = std::move(atStop);
    land();
}

void Dictation::closedFile(Closed closed)
{
    if (m_stopping && m_stopping->id == closed.id && m_stopping->stretch == closed.stretch && !m_stopping->closed) {
        m_stopping->closed = std::move(closed);
        land();
        return;
    }
    if (m_lateStops.count(closed.stretch)) {
        lateClosed(closed);
        return;
    }
    if (closed.live)
        closed.live->cancel();
}

void Dictation::land()
{
    if (!m_stopping || !m_stopping->closed)
        return;
    const Closed closed = *m_stopping->closed;
    const bool failedFile = closed.failed || (!closed.drop && !closed.dir);
    const bool kept = !(closed.drop || failedFile);
    if (!CaptureFlow::canLand(m_stopping->why, true, kept, m_stopping->atStop.has_value()))
        return;
    const Stopping stopping = *m_stopping;
    m_stopping.reset();
    const ID id = closed.id;

    if (!isCurrent(id)) {
        if (closed.live)
            closed.live->cancel();
        end(id, End::aborted);
        if (m_state == State::stopping && !m_capture)
            becomeIdle();
        return;
    }
    const Landing landing{stopping.serial, id, stopping.stretch};
    m_landing = landing;
    m_deadlines.after(CaptureFlow::landWithin, guarded([this, landing] { landingDeadline(landing); }));

    const AtStop r = stopping.atStop.value_or(AtStop::unread());
    const bool arrived = stopping.atStop.has_value() && !stopping.unread;
    const bool pastes = arrived && r.decision.paste;
    if (kept && !CaptureFlow::forcedPause(stopping.why) && arrived)
        logTake(id, TakeLog::route(id, pastes, pastes ? std::nullopt : std::optional<QString>(r.decision.reason)));

    const CaptureFlow::Landing l = CaptureFlow::landing(stopping.why, closed.part, closed.drop, failedFile, pastes);
    switch (l.kind) {
    case Kind::paste: {
        if (!closed.dir) {
            end(id, End::failed);
            becomeIdle();
            return;
        }
        Delivery delivery{id, *closed.dir, r.field, r.miss, closed.pressedAt.value_or(m_clock.now()), true, r.own};
        m_delivery.take(id);
        m_ports.file(guarded([this, closed, delivery] { closedForPaste(closed, delivery); }));
        return;
    }
    case Kind::pasteWhole:
        m_delivery.take(id);
        m_ports.file(guarded([this, closed, r] { closedStretch(closed, r, std::nullopt, true, false); }));
        return;
    case Kind::pause: {
        logTake(id, TakeLog::pause(id, l.pause));
        std::optional<QString> check;
        if (r.decision.paste)
            check = pasteHint(r.field);
        const bool forgotten = CaptureFlow::isForgotten(l.pause);
        m_ports.file(
            guarded([this, closed, r, check, forgotten] { closedStretch(closed, r, check, false, forgotten); }));
        return;
    }
    case Kind::pauseAgain: {
        std::optional<QString> notice;
        if (failedFile) {
            Log::write(
                QStringLiteral("dictation: capture %1 stretch %2 not kept").arg(id.description()).arg(closed.part));
            notice = QStringLiteral("Could not save the audio.");
        }
        returnToPause(notice);
        return;
    }
    case Kind::empty:
        end(id, End::empty);
        becomeIdle();
        notify(CaptureFlow::nothingCaptured());
        return;
    case Kind::stray:
        end(id, End::stray);
        becomeIdle();
        return;
    case Kind::failed:
        end(id, End::failed);
        becomeIdle();
        alert(couldNotSave());
        if (closed.dir)
            finishBehind(*closed.dir, QStringLiteral("failed"));
        return;
    }
}

void Dictation::landOverdue(int serial)
{
    if (!m_stopping || m_stopping->serial != serial)
        return;
    const bool fileIn = m_stopping->closed.has_value();
    Log::write(QStringLiteral("dictation: capture %1 stop did not land in %2 s (file %3, field %4)")
                   .arg(m_stopping->id.description())
                   .arg(static_cast<int>(CaptureFlow::landWithin))
                   .arg(fileIn ? QStringLiteral("closed") : QStringLiteral("open"),
                        m_stopping->atStop ? QStringLiteral("read") : QStringLiteral("unread")));
    if (CaptureFlow::overdue(fileIn) == CaptureFlow::Overdue::keepAndFinishLater) {
        const Stopping stopping = *m_stopping;
        m_stopping.reset();
        giveUpStop(stopping.id, stopping.stretch);
        return;
    }
    // The landing goes ahead as if no field had been read, and writes no route line.
    if (!m_stopping->atStop) {
        m_stopping->atStop = AtStop::unread();
        m_stopping->unread = true;
    }
    land();
}

void Dictation::landingDeadline(Landing landing)
{
    if (!m_landing || m_landing->serial != landing.serial || m_state != State::stopping)
        return;
    m_landing.reset();
    Log::write(QStringLiteral("dictation: capture %1 landed but did not leave stopping in %2 s; kept")
                   .arg(landing.id.description())
                   .arg(static_cast<int>(CaptureFlow::landWithin)));
    giveUpStop(landing.id, landing.stretch);
}

void Dictation::closedForPaste(Closed closed, Delivery delivery)
{
    if (auto stamped = TakeMeta::write(delivery.dir, TakeMeta::closedStamps(closed.duration, closed.zeroHost));
        !stamped) {
        if (closed.live)
            closed.live->cancel();
        Log::write(QStringLiteral("dictation: could not stamp meta: ") + describe(stamped.error()));
        onMain([this, id = delivery.id] { failed(id, couldNotSave()); });
        return;
    }
    onMain([this, closed, delivery] {
        if (isCurrent(delivery.id)) {
            setState(State::processing);
            if (m_ports.view)
                m_ports.view->processing();
            transcribeAndDeliver(delivery, closed);
            return;
        }
        if (closed.live)
            closed.live->cancel();
        end(delivery.id, End::aborted);
        lateLanded(closed.stretch, delivery.dir);
        if (m_state == State::stopping && !m_capture)
            becomeIdle();
    });
}

void Dictation::transcribeAndDeliver(Delivery delivery, Closed closed)
{
    const auto post = poster();
    FinalizeInput input;
    input.live = closed.liveOutcome;
    input.liveSession = closed.live;
    input.shape = m_ports.shaper ? m_ports.shaper->plan() : std::nullopt;
    input.app = delivery.field ? delivery.field->app : std::nullopt;
    input.stream = closed.stream;
    // A take another window took over is never routed by voice.
    if (!delivery.own)
        input.voice = voiceContext(delivery.dir, std::nullopt, false);
    auto finalizer = m_finalizer;
    m_background([this, post, life = std::weak_ptr<int>(m_life), finalizer, delivery, input] {
        const FinalizeResult result = finalizer->finalize(delivery.dir, input);
        Log::write(QStringLiteral("dictation: transcript ready +%1ms")
                       .arg(QString::number(
                           static_cast<double>(delivery.pressedAt.msecsTo(QDateTime::currentDateTimeUtc())), 'f', 0)));
        if (life.expired())
            return;
        post([this, delivery, result] {
            keepCheck(result.liveCheck, delivery.id);
            if (!result.ready)
                failed(delivery.id, couldNotSave());
            else if (!result.transcribed)
                failed(delivery.id, result.recordingFailed ? QStringLiteral("Could not save the audio.")
                                                           : QStringLiteral("Could not transcribe. Capture saved."));
            else
                deliver(result.text, result.shaped, delivery, result.route);
        });
    });
}

void Dictation::closedStretch(Closed closed, AtStop at, std::optional<QString> check, bool deliverNow, bool forgotten)
{
    if (!closed.dir) {
        onMain([this, id = closed.id] { failed(id, couldNotSave()); });
        return;
    }
    const Path dir = *closed.dir;
    const std::optional<double> zero = closed.part == 1 ? std::optional<double>(closed.zeroHost) : std::nullopt;
    if (auto stamped =
            TakeMeta::write(dir, TakePause::pausedMeta(zero, closed.before + closed.length, TakeMeta::now()));
        !stamped)
        Log::write(QStringLiteral("dictation: could not stamp the pause: ") + describe(stamped.error()));
    if (closed.part == 1) {
        const Path from = Paths::join(dir, QString::fromLatin1(DictationMeta::audioName));
        if (auto moved = Files::move(from, Paths::join(dir, TakePause::partName(1)), Files::Replace::no); !moved) {
            Log::write(QStringLiteral("dictation: pause failed, stopping instead: ") + describe(moved.error()));
            (void)TakeMeta::write(dir, {{QStringLiteral("paused"), false}});
            const Delivery delivery{
                closed.id, dir,         at.field, at.miss, closed.pressedAt.value_or(QDateTime::currentDateTimeUtc()),
                false,     std::nullopt};
            closedForPaste(closed, delivery);
            return;
        }
    }
    onMain([this, closed, at, check, deliverNow, forgotten] { didPause(closed, at, check, deliverNow, forgotten); });
}

void Dictation::returnToPause(const std::optional<QString>& notice)
{
    if (!m_stretches || !m_capture || m_capture->id != m_stretches->id ||
        !(isCapturing() || m_state == State::stopping))
        return;
    logTake(m_capture->id, TakeLog::pauseAgain(m_capture->id));
    stopGuards();
    m_stopping.reset();
    m_mainDir.reset();
    m_stretches->forgotten = false;
    showPause();
    if (notice)
        alert(*notice);
}

void Dictation::failed(ID id, const QString& message)
{
    end(id, End::failed);
    if (!isCurrent(id))
        return;
    becomeIdle();
    alert(message);
}

// ---- Late landings -------------------------------------------------------------------------------------------

void Dictation::giveUpStop(ID id, int stretch)
{
    if (!isCurrent(id)) {
        end(id, End::aborted);
        return;
    }
    m_lateStops[stretch] = m_stretches;
    m_stretches.reset();
    end(id, End::kept);
    becomeIdle();
    alert(CaptureFlow::keptTooLong());
}

void Dictation::lateClosed(const Closed& closed)
{
    auto entry = m_lateStops.find(closed.stretch);
    if (entry == m_lateStops.end())
        return;
    const std::optional<Stretches> held = entry->second;
    m_lateStops.erase(entry);
    const bool failedFile = closed.failed || (!closed.drop && !closed.dir);
    const QString what = closed.drop  ? QStringLiteral("nothing kept")
                         : failedFile ? QStringLiteral("not saved")
                                      : QStringLiteral("kept");
    Log::write(QStringLiteral("dictation: capture %1 stretch %2 came back after its stop was given up (%3)")
                   .arg(closed.id.description())
                   .arg(closed.part)
                   .arg(what));
    if (closed.live)
        closed.live->cancel();
    if (held) {
        finishHeld(*held, QStringLiteral("late"), std::nullopt);
        return;
    }
    if (!closed.dir || closed.drop)
        return;
    if (failedFile) {
        finishBehind(*closed.dir, QStringLiteral("late, not saved"));
        return;
    }
    const Path dir = *closed.dir;
    m_ports.file(guarded([this, closed, dir] {
        (void)TakeMeta::write(dir, TakeMeta::closedStamps(closed.duration, closed.zeroHost));
        finishBehind(dir, QStringLiteral("late"));
    }));
}

void Dictation::lateLanded(int stretch, const std::optional<Path>& dir)
{
    std::optional<Stretches> held;
    if (auto entry = m_lateStops.find(stretch); entry != m_lateStops.end()) {
        held = entry->second;
        m_lateStops.erase(entry);
    }
    if (held)
        finishHeld(*held, QStringLiteral("late"), std::nullopt);
    else if (dir)
        finishBehind(*dir, QStringLiteral("late"));
}

void Dictation::finishBehind(const Path& dir, const QString& why)
{
    auto finalizer = m_finalizer;
    m_background([finalizer, dir, why] {
        const FinalizeResult result = finalizer->finalize(dir);
        Log::write(QStringLiteral("dictation: %1 finished behind (%2; ready=%3 transcribed=%4)")
                       .arg(nameOf(dir), why, boolText(result.ready), boolText(result.transcribed)));
    });
}

// ---- Delivery ------------------------------------------------------------------------------------------------

QString Dictation::shortened(const QString& name)
{
    const QStringList characters = Text::graphemes(name);
    if (characters.size() < 25)
        return name;
    return characters.mid(0, 12).join(QString()) + QStringLiteral("\u2026") +
           characters.mid(characters.size() - 11).join(QString());
}

QString Dictation::pasteHint(const std::optional<FocusedField>& field)
{
    if (field && field->app && !field->app->name.isEmpty())
        return QStringLiteral("Paste into ") + shortened(field->app->name);
    return QStringLiteral("Paste");
}

QList<Path> Dictation::marks(const Path& dir) const
{
    QList<Path> images;
    const auto manifest = SessionManifest::read(dir);
    if (!manifest)
        return images;
    for (const SessionAnnotation& annotation : manifest->annotations) {
        if (auto image = Files::fileInside(dir, annotation.crop); image && Files::exists(*image))
            images.append(*image);
    }
    return images;
}

void Dictation::deliver(const QString& text, bool shaped, const Delivery& delivery, const VoiceRoute::Outcome& route)
{
    const ID id = delivery.id;
    if (m_ended.count(id)) {
        m_delivery.done(id);
        return;
    }
    const QList<Path> images = marks(delivery.dir);
    if (routed(route, text, shaped, images, delivery))
        return;
    if (!delivery.paste) {
        m_delivery.done(id);
        const Bar bar{id, delivery.dir, text, shaped, !images.isEmpty(), delivery.field, delivery.miss};
        if (isCurrent(id))
            showBar(bar, true, std::nullopt);
        else
            end(id, End::kept);
        return;
    }
    std::function<void()> action;
    if (delivery.own) {
        action = guarded([this, text, shaped, delivery, images] {
            const ID take = delivery.id;
            if (m_ended.count(take))
                return;
            if (text.isEmpty() && images.isEmpty()) {
                delivered(PasteOutcome::empty, QStringLiteral("empty"), text, shaped, 0, delivery);
                return;
            }
            delivery.own->land(text, images);
            m_delivery.done(take);
            if (m_ports.view)
                m_ports.view->say(delivery.own->pastes ? QStringLiteral("Pasted into Tolva") : QStringLiteral("Saved"),
                                  false);
            end(take, delivery.own->pastes ? End::pasted : End::kept);
            if (isCurrent(take))
                becomeIdle();
        });
    } else {
        action = guarded([this, text, shaped, delivery, images] {
            const ID take = delivery.id;
            if (m_ended.count(take))
                return;
            if (!m_ports.deliverer) {
                delivered(PasteOutcome::offerCopy, QStringLiteral("no-target"), text, shaped,
                          static_cast<int>(images.size()), delivery);
                return;
            }
            const double controlWait =
                isCurrent(take) ? CaptureFlow::currentControlWait : CaptureFlow::behindControlWait;
            std::weak_ptr<int> life = m_life;
            m_ports.deliverer->deliver(
                text, delivery.field, delivery.miss, images, controlWait, !shaped,
                [this, life, take] {
                    if (!life.expired() && isCurrent(take) && m_ports.view)
                        m_ports.view->rest();
                },
                [this, life, text, shaped, delivery, count = static_cast<int>(images.size())](PasteOutcome outcome,
                                                                                              const QString& reason) {
                    if (life.expired())
                        return;
                    Log::write(QStringLiteral("dictation: insert %1 %2").arg(rawValue(outcome), reason));
                    delivered(outcome, reason, text, shaped, count, delivery);
                });
        });
    }
    m_delivery.ask(id, std::move(action));
}

void Dictation::delivered(PasteOutcome outcome, const QString& reason, const QString& text, bool shaped, int marks,
                          const Delivery& delivery)
{
    const ID id = delivery.id;
    m_delivery.done(id);
    const bool current = isCurrent(id);
    if (outcome == PasteOutcome::sent) {
        QString said = QStringLiteral("Pasted");
        if (delivery.field && delivery.field->app && !delivery.field->app->name.isEmpty())
            said = QStringLiteral("Pasted into ") + shortened(delivery.field->app->name);
        if (m_ports.view)
            m_ports.view->say(said, false);
        end(id, End::pasted);
        if (current)
            becomeIdle();
        return;
    }
    if (outcome == PasteOutcome::empty &&
        CaptureFlow::afterWords(false, marks > 0) == CaptureFlow::AfterWords::nothingCaptured) {
        m_trash.toTrash(delivery.dir, QStringLiteral("nothing captured"));
        end(id, End::empty);
        if (current) {
            becomeIdle();
            notify(CaptureFlow::nothingCaptured());
        }
        return;
    }
    if (!current) {
        Log::write(QStringLiteral("dictation: capture %1 kept behind (%2)").arg(id.description(), reason));
        end(id, End::kept);
        return;
    }
    logTake(id, TakeLog::barRefused(id, reason));
    showBar(Bar{id, delivery.dir, text, shaped, marks > 0, std::nullopt, delivery.miss}, false, std::nullopt);
    if (outcome != PasteOutcome::offerCopy || !onError)
        return;
    static const QStringList moved{QStringLiteral("focus-app-changed"), QStringLiteral("focus-window-changed"),
                                   QStringLiteral("focus-element-changed"), QStringLiteral("window-unavailable")};
    onError(moved.contains(reason) ? QStringLiteral("Focus moved. Copy instead.")
                                   : QStringLiteral("Couldn't paste. Copy instead."));
}

void Dictation::turnGivenUp(ID stuck, ID waiter)
{
    Log::write(QStringLiteral("dictation: capture %1 did not paste in %2 s; kept, and %3 goes on")
                   .arg(stuck.description())
                   .arg(static_cast<int>(CaptureFlow::turnWithin))
                   .arg(waiter.description()));
    end(stuck, End::kept);
    if (isCurrent(stuck))
        becomeIdle();
    if (!isCapturing() && onError)
        onError(CaptureFlow::keptTooLong());
}

QList<DictationView::Agent> Dictation::offeredAgents() const
{
    QList<DictationView::Agent> agents;
    if (!m_ports.agents)
        return agents;
    for (const auto& listener : m_ports.agents->live()) {
        if (!listener.stopping)
            agents.append({listener.id, listener.label});
    }
    return agents;
}

bool Dictation::agentIsLive(const QString& id) const
{
    for (const auto& agent : offeredAgents()) {
        if (agent.id == id)
            return true;
    }
    return false;
}

void Dictation::showBar(const Bar& bar, bool check, const std::optional<QString>& paste)
{
    if (bar.miss == QStringLiteral("untrusted") && m_ports.deliverer)
        m_ports.deliverer->requestTrustOnce();
    m_bar = bar;
    setState(State::offering);
    if (m_ports.view)
        m_ports.view->chooser(offeredAgents(), paste, false, check);
}

void Dictation::keepCheck(std::optional<LiveCheck> check, ID id)
{
    if (!check)
        return;
    if (m_ended.count(id))
        runCheck(*check);
    else
        m_checks[id] = *check;
}

void Dictation::runCheck(const LiveCheck& check)
{
    FileWords* words = m_ports.words;
    m_background([check, words] { WordChooser::runCheck(check, words); });
}

// ---- Offers --------------------------------------------------------------------------------------------------

QString Dictation::copyText(const QString& text, const std::optional<Path>& dir, bool hasInk)
{
    if (hasInk && dir)
        return text + QStringLiteral("\n\nDrawn during this capture: ") + *dir;
    return text;
}

void Dictation::copy(const Bar& bar)
{
    const QString text = copyText(bar.text, bar.dir, bar.hasInk);
    if (m_ports.deliverer)
        m_ports.deliverer->copyTranscript(text, bar.hasInk ? std::optional<Path>(bar.dir) : std::nullopt);
    Log::write(QStringLiteral("dictation: copy ") + nameOf(bar.dir));
    end(bar.id, End::copied);
}

void Dictation::trashDiscarded(const Path& dir)
{
    m_trash.trash(dir, [this, life = std::weak_ptr<int>(m_life), dir](std::optional<Error> error, double ms) {
        if (life.expired())
            return;
        if (ms >= 100)
            Log::write(
                QStringLiteral("chooser: trash took %1ms, off the main thread").arg(QString::number(ms, 'f', 0)));
        if (error) {
            Log::write(QStringLiteral("dictation: cancel could not discard %1: %2").arg(nameOf(dir), error->message));
            alert(QStringLiteral("Could not discard. Capture saved."));
            return;
        }
        Log::write(QStringLiteral("dictation: cancel discarded ") + nameOf(dir));
    });
}

Status Dictation::send(const Path& dir, const QString& agent, AgentDirectory* agents)
{
    const Path claim = Paths::join(dir, QStringLiteral("claim.json"));
    auto stamped = TakeMeta::write(
        dir,
        {{QStringLiteral("target"), agent}, {QStringLiteral("awaitingPick"), false}, {QStringLiteral("held"), false}},
        TakeMeta::Hold::releasing, [claim]() -> Status {
            if (Files::exists(claim))
                return Files::remove(claim);
            return {};
        });
    if (!stamped)
        return stamped;
    if (agents)
        agents->recordSent(agent, dir, QDateTime::currentDateTimeUtc());
    if (auto meta = Json::readObject(Transcript::metaPath(dir));
        meta && Json::boolean(*meta, QLatin1StringView("sessionReady")) == true && agents)
        agents->wake(agent, dir);
    return {};
}

bool Dictation::sendBar(const Bar& bar, const QString& id, bool quiet)
{
    const Status sent = Log::timed("send stamp", [&] { return send(bar.dir, id, m_ports.agents); });
    if (!sent) {
        Log::write(QStringLiteral("dictation: send failed: ") + describe(sent.error()));
        if (!quiet)
            alert(QStringLiteral("Could not send. Capture saved."));
        return false;
    }
    Log::write(QStringLiteral("dictation: send %1 \u2192 %2").arg(nameOf(bar.dir), id));
    end(bar.id, End::sent);
    return true;
}

void Dictation::sentNotice(const QString& id)
{
    becomeIdle();
    std::optional<QString> label;
    if (m_ports.agents) {
        for (const auto& listener : m_ports.agents->live()) {
            if (listener.id == id) {
                label = listener.label;
                break;
            }
        }
    }
    notify(label ? QStringLiteral("Sent to ") + shortened(*label) : QStringLiteral("Sent"));
}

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
        if (closed.live)
            closed.live->cancel();
        end(closed.id, End::aborted);
        lateLanded(closed.stretch, closed.dir);
        if (m_state == State::stopping && !m_capture)
            becomeIdle();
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
        words->then(m_ports.main, [this, life = std::weak_ptr<int>(m_life), id, stretch](const StretchWords& texts) {
            if (!life.expired())
                wordsIn(id, stretch, texts, false);
        });
    else
        onMain([this, id, stretch] { wordsIn(id, stretch, std::nullopt, false); });
    m_deadlines.after(CaptureFlow::wordsWithin,
                      guarded([this, id, stretch] { wordsIn(id, stretch, std::nullopt, true); }));
}

void Dictation::wordsIn(ID id, int stretch, const std::optional<StretchWords>& texts, bool timedOut)
{
    if (!m_wordsFor || *m_wordsFor != stretch || m_state != State::stopping || !sameStretch(id, stretch) ||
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
            if (routedAtPause(route, *m_stretches, *voice))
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
    if (m_stretches->miss == QStringLiteral("untrusted") && m_ports.deliverer)
        m_ports.deliverer->requestTrustOnce();
    setState(State::paused);
    const QList<DictationView::Agent> agents = offeredAgents();
    if (m_ports.view) {
        m_ports.view->chooser(agents, m_stretches->check, true, true);
        m_ports.view->say(QStringLiteral("Paused"), false);
    }
    Log::write(QStringLiteral("dictation: pause chooser paste=%1 agents=%2")
                   .arg(boolText(m_stretches->check.has_value()))
                   .arg(agents.size()));
}

void Dictation::resume()
{
    if (m_state != State::paused || !m_stretches || !m_capture || m_capture->id != m_stretches->id)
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
    setState(State::starting);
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
    trashDiscarded(record.dir);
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
    setState(State::processing);
    if (m_ports.view)
        m_ports.view->processing();
    auto finalizer = m_finalizer;
    Shaper* shaper = m_ports.shaper;
    auto run = [this, post, life = std::weak_ptr<int>(m_life), finalizer, shaper, record, choice, agent,
                voice](std::optional<StretchWords> words) {
        FinalizeInput input;
        input.stretchWords = std::move(words);
        input.shape = shaper ? shaper->plan() : std::nullopt;
        input.app = record.field ? record.field->app : std::nullopt;
        input.voice = voice;
        const FinalizeResult result = finalizer->finalize(record.dir, input);
        if (life.expired())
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
            copy(bar);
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
        if (voice &&
            !(result.route.kind == VoiceRoute::Outcome::Kind::send && agent && agentID(result.route.agent) == *agent)) {
            Log::write(
                QStringLiteral("route: send %1 no longer a route when finished; the bar").arg(nameOf(record.dir)));
            barOrKeep(QStringLiteral("send"));
            return;
        }
        if (agent && agentIsLive(*agent)) {
            if (sendBar(bar, *agent, !current)) {
                if (voice)
                    Log::write(QStringLiteral("route: send %1 to %2")
                                   .arg(nameOf(record.dir), WordChooser::spoken(result.route.agent)));
                if (current)
                    sentNotice(*agent);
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

// ---- Spoken routes -------------------------------------------------------------------------------------------

std::optional<VoiceRoute::Context> Dictation::voiceContext(const Path& dir, std::optional<bool> marks,
                                                           bool nowhereToPaste) const
{
    if (!Settings::voiceCommands())
        return std::nullopt;
    VoiceRoute::Context context;
    for (const auto& agent : offeredAgents())
        context.agents.append(agent.label);
    context.hasMarks = marks ? *marks : (m_ports.ink && m_ports.ink->hasMarks(dir));
    context.nowhereToPaste = nowhereToPaste;
    return context;
}

std::optional<QString> Dictation::agentID(const QString& label) const
{
    std::optional<QString> found;
    for (const auto& agent : offeredAgents()) {
        if (agent.label.compare(label, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt;
        found = agent.id;
    }
    return found;
}

std::optional<Path> Dictation::lastCapture(const Path& library, const Path& dir)
{
    const QString skip = Paths::lastComponent(dir);
    for (const Path& capture : Library::recordings(library)) {
        const QString name = Paths::lastComponent(capture);
        if (name == skip || name.contains(QLatin1String("-note-")))
            continue;
        const auto meta = Json::readObject(Transcript::metaPath(capture));
        if (!meta || Json::string(*meta, QLatin1StringView("kind")) == QStringLiteral("peer_note") ||
            Json::boolean(*meta, QLatin1StringView("sessionReady")) != true ||
            meta->contains(QStringLiteral("voiceCommand")))
            continue;
        return capture;
    }
    return std::nullopt;
}

bool Dictation::routed(const VoiceRoute::Outcome& route, const QString& text, bool shaped, const QList<Path>& marks,
                       const Delivery& delivery)
{
    using Kind = VoiceRoute::Outcome::Kind;
    if (route.kind == Kind::nearMiss || route.kind == Kind::none)
        return false;
    const ID id = delivery.id;
    const bool current = isCurrent(id);
    const QString name = nameOf(delivery.dir);
    m_delivery.done(id);
    switch (route.kind) {
    case Kind::send: {
        const Bar bar{id, delivery.dir, text, shaped, !marks.isEmpty(), delivery.field, delivery.miss};
        const auto aid = agentID(route.agent);
        if (aid && sendBar(bar, *aid, !current)) {
            Log::write(QStringLiteral("route: send %1 to %2").arg(name, WordChooser::spoken(route.agent)));
            if (current) {
                becomeIdle();
                notify(QStringLiteral("Sent to ") + shortened(route.agent));
            }
            return true;
        }
        Log::write(QStringLiteral("route: send %1 to %2 not sent (%3)")
                       .arg(name, WordChooser::spoken(route.agent),
                            aid ? QStringLiteral("send failed") : QStringLiteral("agent gone")));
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
        voiceSendLast(route.agent, id, delivery.dir, guarded([this, id] { end(id, End::kept); }));
        return true;
    case Kind::command:
        if (!current) {
            Log::write(QStringLiteral("route: command %1 not run behind the next capture, %2 kept")
                           .arg(VoiceRoute::rawValue(route.command), name));
            end(id, End::kept);
            return true;
        }
        end(id, End::discarded);
        m_trash.toTrash(delivery.dir, QStringLiteral("voice command"));
        becomeIdle();
        if (onCommand)
            onCommand(route.command);
        return true;
    case Kind::cancel:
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

void Dictation::voiceSendLast(const QString& agent, ID id, const Path& dir, std::function<void()> keep)
{
    const auto post = poster();
    const QString shortName = shortened(agent);
    const auto aid = agentID(agent);
    if (!aid) {
        Log::write(
            QStringLiteral("route: send last to %1: agent gone, %2 kept").arg(WordChooser::spoken(agent), nameOf(dir)));
        const bool current = isCurrent(id);
        keep();
        if (current) {
            becomeIdle();
            alert(QStringLiteral("That agent is gone"));
        }
        return;
    }
    const Path library = Settings::saveDirURL();
    m_background([this, post, life = std::weak_ptr<int>(m_life), library, agent, shortName, aid, id, dir, keep] {
        const std::optional<Path> last = lastCapture(library, dir);
        if (life.expired())
            return;
        post([this, last, agent, shortName, aid, id, dir, keep] {
            if (m_ended.count(id))
                return;
            const bool current = isCurrent(id);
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
            const Status sent = Log::timed("send stamp", [&] { return send(*last, *aid, m_ports.agents); });
            if (!sent) {
                Log::write(QStringLiteral("route: send last %1 failed: %2").arg(nameOf(*last), describe(sent.error())));
                keep();
                finish(QStringLiteral("Could not send. Capture saved."));
                return;
            }
            Log::write(QStringLiteral("route: send last %1 to %2").arg(nameOf(*last), WordChooser::spoken(agent)));
            end(id, End::discarded);
            m_trash.toTrash(dir, QStringLiteral("voice command"));
            finish(std::nullopt);
            if (current)
                notify(QStringLiteral("Sent to ") + shortName);
        });
    });
}

bool Dictation::routedAtPause(const VoiceRoute::Outcome& route, const Stretches& record,
                              const VoiceRoute::Context& voice)
{
    using Kind = VoiceRoute::Outcome::Kind;
    const QString name = nameOf(record.dir);
    switch (route.kind) {
    case Kind::send:
        if (auto aid = agentID(route.agent)) {
            endPaused(TakePause::Choice::send, *aid, voice);
            return true;
        }
        Log::write(QStringLiteral("route: send %1 to %2 not sent (agent gone); the bar")
                       .arg(name, WordChooser::spoken(route.agent)));
        return false;
    case Kind::sendLast: {
        m_stretches.reset();
        if (record.live)
            record.live->cancel();
        setState(State::processing);
        if (m_ports.view)
            m_ports.view->processing();
        // Finished with its voice context, so that it is known as a request and never sent itself later.
        voiceSendLast(route.agent, record.id, record.dir, guarded([this, record, voice] {
                          end(record.id, End::kept);
                          finishHeld(record, QStringLiteral("voice send last"),
                                     m_ports.shaper ? m_ports.shaper->plan() : std::nullopt, voice);
                      }));
        return true;
    }
    case Kind::command:
        m_stretches.reset();
        if (record.live)
            record.live->cancel();
        end(record.id, End::discarded);
        m_trash.toTrash(record.dir, QStringLiteral("voice command"));
        becomeIdle();
        if (onCommand)
            onCommand(route.command);
        return true;
    case Kind::cancel:
        m_stretches.reset();
        Log::write(QStringLiteral("route: cancel ") + name);
        end(record.id, End::kept);
        finishHeld(record, QStringLiteral("voice cancel"), m_ports.shaper ? m_ports.shaper->plan() : std::nullopt,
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
