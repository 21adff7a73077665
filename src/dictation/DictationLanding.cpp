// Stopping a stretch and landing it, in time or late.
#include "dictation/Dictation.h"

#include "base/Files.h"
#include "base/Log.h"
#include "dictation/OfferText.h"
#include "dictation/StretchRecorder.h"
#include "dictation/TakeMeta.h"
#include "dictation/TakeNotes.h"
#include "records/CaptureMeta.h"

namespace tolva {

using CaptureFlow::Phase;

using Kind = CaptureFlow::Landing::Kind;
using CaptureFlow::Stop;
using TakeLog::End;
using namespace TakeNotes;

// ---- Stopping and landing ------------------------------------------------------------------------------------

void Dictation::beginStop(Stop why)
{
    const auto post = poster();
    if (m_phase != Phase::recording || !m_take)
        return;
    m_take->pendingStop.reset();
    // The guards keep the stretch's ink count; it is read before they are let go of.
    const int ink = m_guards ? m_guards->ink() : 0;
    stopGuards();
    const int part = m_take->part;
    const int stretch = m_take->stretch;
    const ID id = m_take->id;
    const double before = m_paused.before();
    const bool isStray = why == Stop::stray;
    const bool judgeEmpty = CaptureFlow::judgesEmpty(why);
    const bool forInk = (m_mainDir && m_ports.ink && m_ports.ink->hasMarks(*m_mainDir)) || (ink % 2 == 1);
    m_mainDir.reset();
    const int serial = ++m_stopSerial;
    Promise<Done> fileDone;
    setPhase(Phase::stopping);
    m_stopping =
        Stopping{.id = id, .why = why, .part = part, .stretch = stretch, .serial = serial, .fileDone = fileDone};
    if (!isStray)
        m_view.processing();
    else if (m_take->lumoShown)
        m_view.rest();
    if (auto recorder = m_recorder; recorder && recorder->spec().stretch == stretch) {
        m_ports.audio([this, post, life = m_life.watch(), recorder, isStray, judgeEmpty, ink, before, fileDone] {
            recorder->close(isStray, judgeEmpty, ink, before, [this, post, life, fileDone](Closed closed) {
                fileDone.resolve(Done{});
                if (life.alive())
                    post([this, closed] { closedFile(closed); });
            });
        });
    }
    m_deadlines.after(CaptureFlow::landWithin, m_life.guard([this, serial] { landOverdue(serial); }));
    if (!CaptureFlow::readsField(why))
        return;
    if (!CaptureFlow::forcedPause(why) && ownStop) {
        if (auto own = ownStop(forInk)) {
            Log::write(
                QStringLiteral("dictation: capture %1 taken by the welcome (%2)")
                    .arg(id.description(), own->pastes ? QStringLiteral("its field") : QStringLiteral("its drawing")));
            AtStop at{PasteField(), PasteDecision::pasteIt(), *own};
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
    // One trip off the main thread: the focus, then the dry run, which may wait for the app's tree.
    m_background([this, post = poster(), life = m_life.watch(), field, serial, forInk] {
        const PasteField read = field->snapshot();
        Log::write(QStringLiteral("dictation: target ") +
                   (read.miss() ? rawValue(*read.miss()) : QStringLiteral("ok")));
        FieldReader::Decided decided = field->decision(QStringLiteral("\u2026"), read, forInk, true);
        if (!life.alive())
            return;
        post([this, serial, at = AtStop{std::move(decided.field), std::move(decided.decision), std::nullopt}] {
            fieldRead(serial, at);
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
    if (m_late.expects(closed.stretch)) {
        m_late.closed(closed);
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
        if (m_phase == Phase::stopping && !m_take)
            becomeIdle();
        return;
    }
    const LandingWatch watch{.serial = stopping.serial, .id = id, .stretch = stopping.stretch};
    m_landingWatch = watch;
    m_deadlines.after(CaptureFlow::landWithin, m_life.guard([this, watch] { landingDeadline(watch); }));

    const AtStop read = stopping.atStop.value_or(AtStop::unread());
    const bool arrived = stopping.atStop.has_value() && !stopping.unread;
    const bool pastes = arrived && read.decision.pastes();
    if (kept && !CaptureFlow::forcedPause(stopping.why) && arrived)
        logTake(id, TakeLog::route(id, pastes,
                                   pastes ? std::nullopt : std::optional<QString>(rawValue(*read.decision.refusal))));

    const CaptureFlow::Landing landing =
        CaptureFlow::landing(stopping.why, closed.part, closed.drop, failedFile, pastes);
    switch (landing.kind) {
    case Kind::paste: {
        if (!closed.dir) {
            end(id, End::failed);
            becomeIdle();
            return;
        }
        const Delivery delivery{.id = id,
                                .dir = *closed.dir,
                                .field = read.field,
                                .pressedAt = closed.pressedAt.value_or(m_clock.now()),
                                .own = read.own,
                                .settings = closed.settings};
        m_delivery.take(id);
        closedForPaste(closed, delivery);
        return;
    }
    case Kind::pasteWhole:
        m_delivery.take(id);
        m_ports.file(
            m_life.guard([this, closed, read] { closedStretch(closed, read, std::nullopt, {.deliverNow = true}); }));
        return;
    case Kind::pause: {
        logTake(id, TakeLog::pause(id, landing.pause));
        std::optional<QString> check;
        if (read.decision.pastes())
            check = OfferText::pasteHint(read.field);
        const AfterStretch after{.forgotten = CaptureFlow::isForgotten(landing.pause)};
        m_ports.file(m_life.guard([this, closed, read, check, after] { closedStretch(closed, read, check, after); }));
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
            m_late.finishBehind(*closed.dir, QStringLiteral("failed"), closed.settings);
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

void Dictation::landingDeadline(LandingWatch watch)
{
    if (!m_landingWatch || m_landingWatch->serial != watch.serial || m_phase != Phase::stopping)
        return;
    m_landingWatch.reset();
    Log::write(QStringLiteral("dictation: capture %1 landed but did not leave stopping in %2 s; kept")
                   .arg(watch.id.description())
                   .arg(static_cast<int>(CaptureFlow::landWithin)));
    giveUpStop(watch.id, watch.stretch);
}

void Dictation::closedForPaste(const Closed& closed, const Delivery& delivery)
{
    if (isCurrent(delivery.id)) {
        setPhase(Phase::delivering);
        m_view.processing();
        transcribeAndDeliver(delivery, closed);
        return;
    }
    landedBehind(closed, delivery.dir, ClosedStretch{closed.duration, closed.zeroHost});
}

void Dictation::transcribeAndDeliver(Delivery delivery, Closed closed)
{
    const auto post = poster();
    FinalizeInput input;
    input.closing = ClosedStretch{closed.duration, closed.zeroHost};
    input.settings = delivery.settings;
    input.live = closed.liveOutcome;
    input.liveSession = closed.live;
    input.shape = m_ports.shaper ? m_ports.shaper->plan() : std::nullopt;
    input.app = delivery.field.app();
    input.stream = closed.stream;
    // A take another window took over is never routed by voice.
    if (!delivery.own)
        input.voice = voiceContext(delivery.settings, delivery.dir, std::nullopt, false);
    auto finalizer = m_finalizer;
    m_background([this, post, life = m_life.watch(), finalizer, delivery, input] {
        const FinalizeResult result = finalizer->finalize(delivery.dir, input);
        Log::write(QStringLiteral("dictation: transcript ready +%1ms")
                       .arg(QString::number(
                           static_cast<double>(delivery.pressedAt.msecsTo(QDateTime::currentDateTimeUtc())), 'f', 0)));
        if (!life.alive())
            return;
        post([this, delivery, result] {
            if (finished(delivery.id, result))
                deliver(result.text, result.shaped, delivery, result.route);
        });
    });
}

void Dictation::closedStretch(Closed closed, AtStop at, std::optional<QString> check, AfterStretch after)
{
    if (!closed.dir) {
        onMain([this, id = closed.id] { failed(id, couldNotSave()); });
        return;
    }
    const Path dir = *closed.dir;
    const std::optional<double> zero = closed.part == 1 ? std::optional<double>(closed.zeroHost) : std::nullopt;
    Log::failed(QStringLiteral("dictation: could not stamp the pause"),
                TakeMeta::write(dir, TakePause::pausedMeta(zero, closed.before + closed.length, TakeMeta::now())));
    if (closed.part == 1) {
        const Path from = Paths::join(dir, QString::fromLatin1(CaptureMeta::audioName));
        if (auto moved = Files::move(from, Paths::join(dir, TakePause::partName(1)), Files::Replace::no); !moved) {
            Log::failed(QStringLiteral("dictation: pause failed, stopping instead"), moved.error());
            (void)TakeMeta::write(dir, {{CaptureMeta::Key::paused, false}});
            const Delivery delivery{.id = closed.id,
                                    .dir = dir,
                                    .field = at.field,
                                    .pressedAt = closed.pressedAt.value_or(QDateTime::currentDateTimeUtc()),
                                    .paste = false,
                                    .settings = closed.settings};
            onMain([this, closed, delivery] { closedForPaste(closed, delivery); });
            return;
        }
    }
    onMain([this, closed, at, check, after] { didPause(closed, at, check, after); });
}

void Dictation::returnToPause(const std::optional<QString>& notice)
{
    if (!m_take || !m_paused.holds(m_take->id) || !(isCapturing() || m_phase == Phase::stopping))
        return;
    logTake(m_take->id, TakeLog::pauseAgain(m_take->id));
    stopGuards();
    m_stopping.reset();
    m_mainDir.reset();
    m_paused.remembered();
    showPause();
    if (notice)
        alert(*notice);
}

bool Dictation::finished(ID id, const FinalizeResult& result)
{
    m_checks.keep(result.liveCheck, id, m_ended.count(id) > 0);
    if (!result.ready)
        failed(id, couldNotSave());
    else if (!result.transcribed)
        failed(id, result.recordingFailed ? QStringLiteral("Could not save the audio.")
                                          : QStringLiteral("Could not transcribe. Capture saved."));
    return result.ready && result.transcribed;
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
    m_late.giveUp(stretch, m_paused.take());
    end(id, End::kept);
    becomeIdle();
    alert(CaptureFlow::keptTooLong());
}

void Dictation::landedBehind(const Closed& closed, const std::optional<Path>& dir,
                             const std::optional<ClosedStretch>& closing)
{
    if (closed.live)
        closed.live->cancel();
    end(closed.id, End::aborted);
    m_late.landed(closed.stretch, dir, closed.settings, closing);
    if (m_phase == Phase::stopping && !m_take)
        becomeIdle();
}

} // namespace tolva
