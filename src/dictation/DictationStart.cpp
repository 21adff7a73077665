// The start of a take and of each resumed stretch, its samples and the guards that watch it.
#include "dictation/Dictation.h"

#include "base/Log.h"
#include "dictation/StretchRecorder.h"
#include "dictation/TakeNotes.h"
#include "settings/TakeSettings.h"

namespace tolva {

using CaptureFlow::Phase;

using CaptureFlow::Source;
using Kind = CaptureFlow::Landing::Kind;
using CaptureFlow::Stop;
using TakeLog::End;
using namespace TakeNotes;

// ---- Starting ------------------------------------------------------------------------------------------------

void Dictation::start(Source source)
{
    // Both refusals come before an ID is taken or any state changes, so a start without a
    // microphone leaves the controller as it was.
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
    // The serial tells stretches of one take apart. Callbacks carry the ID and the serial
    // together, and sameStretch() turns away those that arrive after their stretch is over.
    ++m_stretchSerial;
    Take take;
    take.id = id;
    take.pressedAt = m_clock.now();
    take.pressedHost = m_clock.hostTime();
    take.stretch = m_stretchSerial;
    // Read once and held in the take, so a setting changed while speaking does not alter a take
    // already under way; beginCapture hands on this same copy.
    take.settings = TakeSettings::read();
    m_take = take;
    const int stretch = take.stretch;
    m_bar.clear();
    // A first stretch starts its own timeline. Only a resumed stretch gets a shift, worked out in
    // firstSample().
    m_timelineShift = 0;
    logTake(id, TakeLog::start(id, source));
    setPhase(Phase::starting);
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
    // False says the audio session is not running yet; sessionRunning() calls again with true once
    // it is.
    watchForSound(id, stretch, false);
    const QDateTime pressedAt = take.pressedAt;
    if (access == MicAccess::authorized) {
        beginCapture(id, stretch, pressedAt, std::nullopt, stream);
        return;
    }
    // The permission answer can come at any time. It counts only if the controller is alive, the
    // stretch is the same and the phase is still starting; otherwise a late grant would open the
    // microphone for a take that is over.
    m_ports.audioIn->requestAccess([this, life = m_life.watch(), id, stretch, pressedAt, stream](bool granted) {
        if (!life.alive() || !sameStretch(id, stretch) || m_phase != Phase::starting)
            return;
        if (granted) {
            // The earlier call was made before the permission prompt was answered, so the watch is
            // set again just before capture begins.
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
    // The showing may be delayed, so everything is checked when it fires: a take stopped or
    // replaced within the delay shows nothing. A delay of zero or less shows it at once.
    auto show = m_life.guard([this, id, stretch] {
        if (!sameStretch(id, stretch) || m_take->pendingStop || !isCapturing())
            return;
        m_take->lumoShown = true;
        m_view.speaking();
        m_view.say(QStringLiteral("Recording"), false);
    });
    if (m_lumoDelay > 0)
        m_deadlines.after(m_lumoDelay, show);
    else
        show();
}

// Opens a recorder for one stretch on the audio side. Its hooks do no work where they are called
// but post back to the controller, most of them with the ID and serial to check. A running session
// leads to sessionRunning(), a failed opening to captureAborted().
void Dictation::beginCapture(ID id, int stretch, const QDateTime& pressedAt, const std::optional<Resume>& resume,
                             std::shared_ptr<ShapingStream> stream)
{
    const auto post = poster();
    StretchRecorder::Spec spec;
    spec.id = id;
    // A take's first stretch has no resume record and is part 1; a resumed one brings its own part
    // number.
    spec.part = resume ? resume->part : 1;
    spec.stretch = stretch;
    spec.pressedAt = pressedAt;
    spec.resume = resume;
    spec.stream = std::move(stream);
    spec.settings = m_take->settings;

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
            m_view.setLevel(DictationView::speechLevel(channelDb));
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
    hooks.heard = [this, post, id, stretch] { post([this, id, stretch] { heard(id, stretch); }); };

    auto recorder = std::make_shared<StretchRecorder>(
        std::move(spec), std::move(hooks),
        StretchRecorder::Ports{m_ports.audioIn, m_ports.live, &m_trash, m_ports.file});
    // The member lets later stops find the recorder, while the audio job below holds a share of
    // its own, so replacing the member cannot destroy a recorder that is still opening.
    m_recorder = recorder;
    m_ports.audio([this, post, life = m_life.watch(), recorder, id, stretch] {
        const StretchRecorder::Opened opened = recorder->open();
        if (opened == StretchRecorder::Opened::running) {
            if (life.alive())
                post([this, id, stretch] { sessionRunning(id, stretch); });
            return;
        }
        recorder->abort();
        if (!life.alive())
            return;
        // A stretch that never got going says why: no microphone, or nowhere to save it.
        const QString notice =
            opened == StretchRecorder::Opened::noDevice ? QStringLiteral("No microphone") : couldNotSave();
        const bool saving = opened != StretchRecorder::Opened::noDevice;
        post([this, id, stretch, notice, saving] {
            const bool current = sameStretch(id, stretch);
            // A resumed stretch that could not be saved leaves the stretches before it safe: the pause chooser
            // comes back without a word that would have the person throw the whole take away.
            const bool resumed = current && m_paused.holds(id);
            captureAborted(id, stretch);
            if (current && !(resumed && saving))
                alert(notice);
        });
    });
}

void Dictation::sessionRunning(ID id, int stretch)
{
    // Opening takes time, and the take may have moved on meanwhile. Only a stretch that is still
    // starting may become a recording.
    if (sameStretch(id, stretch) && m_phase == Phase::starting) {
        setPhase(Phase::recording);
        watchForSound(id, stretch, true);
        // A stop asked for while the session was opening was put aside in pendingStop, and is
        // carried out now that there is a session to stop.
        if (auto pending = m_take->pendingStop)
            beginStop(*pending);
        return;
    }
    // The session came up for a stretch no longer wanted. The recorder is aborted only if both ID
    // and serial match, so that of a newer stretch is left alone.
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
    // A held pause means earlier stretches exist: failing the new one brings back the chooser
    // instead of ending the take as failed.
    if (m_paused.holds(id)) {
        returnToPause(std::nullopt);
        return;
    }
    end(id, End::failed);
    becomeIdle();
}

// ---- Samples and guards --------------------------------------------------------------------------------------

void Dictation::firstSample(ID id, int stretch, double time, std::optional<Resume> resume)
{
    // The shift places a resumed stretch after the earlier ones. It is set only while the held
    // pause is for the same folder, so a late first sample cannot move another take's timeline.
    if (resume && m_paused.held() && m_paused.held()->dir == resume->dir)
        m_timelineShift = TakePause::shift(time, resume->zeroHost, resume->before);
    if (sameStretch(id, stretch) && m_guards)
        m_guards->firstSample();
}

void Dictation::heard(ID id, int stretch)
{
    if (sameStretch(id, stretch) && m_guards)
        m_guards->heard();
}

// Guards belong to one stretch, so the old ones are stopped first. The hooks answer from the
// controller's present state, and recording turns false as soon as a stop is pending.
void Dictation::newGuards(ID id, int stretch, int part)
{
    stopGuards();
    StretchGuards::Hooks hooks;
    hooks.starting = [this, id, stretch] { return sameStretch(id, stretch) && m_phase == Phase::starting; };
    hooks.recording = [this, id, stretch] {
        return sameStretch(id, stretch) && m_phase == Phase::recording && !m_take->pendingStop;
    };
    hooks.stop = [this](Stop why) { stop(why); };
    hooks.noSound = [this, id, stretch] { noSound(id, stretch); };
    // The audio side answers for the stretch it records; a recorder of another stretch counts as heard.
    auto ask = [this, stretch](auto read, auto otherwise, auto answer) {
        const auto post = poster();
        // The recorder is picked up here and carried along, so the audio side does not read a
        // member that may be replaced meanwhile.
        auto recorder = m_recorder;
        m_ports.audio([post, recorder, stretch, read, otherwise, answer] {
            const auto value = recorder && recorder->spec().stretch == stretch ? read(*recorder) : otherwise;
            post([answer, value] { answer(value); });
        });
    };
    hooks.askVoiced = [ask](std::function<void(bool)> answer) {
        ask([](const StretchRecorder& r) { return r.voiced(); }, false, std::move(answer));
    };
    // The fallback is 1 and not 0, because zero samples would read as a silent microphone when
    // there is merely no recorder of this stretch to ask.
    hooks.askSamples = [ask](std::function<void(int64_t)> answer) {
        ask([](const StretchRecorder& r) { return r.samples(); }, int64_t(1), std::move(answer));
    };
    m_guards = std::make_unique<StretchGuards>(m_clock, m_ports.main, part, std::move(hooks));
}

void Dictation::stopGuards()
{
    if (!m_guards)
        return;
    // Stopped at once, though destroyed later. Moving the pointer out leaves m_guards null, so a
    // second call returns early.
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
    // A take that already has a stop pending has had that stop logged, so this one is not logged
    // on top; the reason is still replaced just below.
    if (!m_take->pendingStop)
        logTake(id, TakeLog::stop(id, Stop::noSound, m_clock.hostTime() - m_take->pressedHost));
    m_take->pendingStop = Stop::noSound;
    stopGuards();
    m_mainDir.reset();
    Log::write(QStringLiteral("dictation: capture %1 stretch %2: no sound from the microphone")
                   .arg(id.description())
                   .arg(m_take->part));
    // The abort runs on the audio side and the landing below does not wait for it.
    if (auto recorder = m_recorder; recorder && recorder->spec().stretch == stretch) {
        m_ports.audio([recorder] { recorder->abort(); });
        onMain([this, id, stretch] { captureAborted(id, stretch); });
    }
    // The part number helps decide: when the landing is to pause again, the chooser returns with
    // the message and the earlier stretches are kept. Otherwise the take ends as failed.
    if (CaptureFlow::landing(Stop::noSound, m_take->part, true, false, false).kind == Kind::pauseAgain) {
        returnToPause(CaptureFlow::noSound());
        return;
    }
    end(id, End::failed);
    becomeIdle();
    alert(CaptureFlow::noSound());
}

} // namespace tolva
