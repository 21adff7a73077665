/*
 * Feeds input events to the tap rules and carries the resulting effects to the callbacks on the
 * main thread. handle() calls the rules under m_mutex, returns whether the event is kept, and
 * gives the effects to carryOut(), which settles the held-back press at once and posts the rest as
 * one batch. wanted() derives the grabs from the same rules and from the answers stored by
 * refreshAnswers(), so a change to either is of use to it once regrab() is called.
 */
#include "keys/FnKey.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "settings/Settings.h"

namespace tolva {
namespace {

// handle() passes the event's flags to the rules unconverted, so the bits of both sets have to be
// equal.
static_assert(InputEvent::shift == ModifierFlag::shift && InputEvent::control == ModifierFlag::control &&
              InputEvent::option == ModifierFlag::option && InputEvent::command == ModifierFlag::command &&
              InputEvent::function == ModifierFlag::function);
static_assert(EscKey::keyCode == InputEvent::escapeKeyCode && StartKeyPress::fnKeyCodes[0] == InputEvent::fnKeyCode);

using Kind = TapRules::Effect::Kind;

std::mutex heldAloneMutex;
std::optional<double> heldAloneLogged;

bool ask(const std::function<bool()>& question) { return question ? question() : false; }

} // namespace

FnKey::FnKey(KeyEvents& events) : m_events(events)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(2000);
    QObject::connect(&m_retry, &QTimer::timeout, [this] { start(); });
    m_trace = Settings::holdKeyTrace();
}

FnKey::~FnKey()
{
    // The input thread calls into the taps until it stops.
    m_active = false;
    m_events.stop();
    m_life.end();
}

void FnKey::post(std::function<void(FnKey&)> work)
{
    // The work holds a bare `this` and may run much later, so it goes through the guard of m_life,
    // which the destructor ends.
    runOnMain(m_life.guard([this, work = std::move(work)] { work(*this); }));
}

void FnKey::refreshAnswers()
{
    m_wantsEsc = ask(wantsEsc);
    m_recording = ask(isRecording);
    // This comes after both answers are stored, because wanted() reads them to choose the grabs.
    m_events.regrab();
}

void FnKey::start()
{
    // A stroke or hold in progress is ended under the old rules before the new settings replace
    // them. This also stops a pending retry, whose timeout calls this same method.
    stop();
    m_key = Settings::holdKey();
    m_holdKey = Settings::holdToCapture();
    m_pen = Settings::penKeys();
    {
        std::lock_guard lock(m_mutex);
        m_rules = TapRules(m_key, m_holdKey, m_pen);
    }
    bool startedNow = false;
    // stop() leaves the event source running, so a restart for changed settings skips this block
    // and does not call onWatching again. A first start that succeeds does call it.
    if (!m_events.isRunning()) {
        if (auto started = m_events.start(this); !started) {
            // Without the display's input extensions nothing can be watched; they may come with the next try.
            m_retry.start();
            return;
        }
        startedNow = true;
    }
    m_active = true;
    refreshAnswers();
    if (startedNow && onWatching)
        onWatching();
    Log::write(QStringLiteral("hold-key: %1, hold to capture %2, draw on %3, intercepting")
                   .arg(m_key.title(), m_holdKey.title(), m_pen.modifier.symbol()));
}

void FnKey::stop()
{
    m_retry.stop();
    m_active = false;
    bool drawing = false, heldDown = false, holding = false;
    {
        // What is in progress is read before the rules are replaced, since the new ones know of no
        // stroke or hold. It is acted on after the block: wanted() locks this same mutex, which is
        // not recursive.
        std::lock_guard lock(m_mutex);
        drawing = m_rules.pen.isDrawing();
        heldDown = m_heldDown;
        holding = m_rules.hold.isHolding;
        m_heldDown = false;
        m_rules = TapRules(m_key, m_holdKey, m_pen);
    }
    m_events.regrab();
    if (drawing)
        post([](FnKey& self) {
            if (self.onPenEnd)
                self.onPenEnd();
        });
    // The program under the pointer still gets the press it was denied; its release reaches it as usual.
    if (heldDown)
        m_events.postLeftClick(true);
    // The fresh rules will not report the release of this hold, so its end is reported here;
    // otherwise onHoldDown would be left without its onHoldUp.
    if (holding)
        post([](FnKey& self) {
            if (self.onHoldUp)
                self.onHoldUp(HoldEnd::tap);
        });
}

void FnKey::letGo()
{
    bool holding = false;
    {
        std::lock_guard lock(m_mutex);
        holding = m_rules.hold.isHolding;
        m_rules = TapRules(m_key, m_holdKey, m_pen);
        m_heldDown = false;
    }
    if (holding)
        post([](FnKey& self) {
            if (self.onHoldUp)
                self.onHoldUp(HoldEnd::tap);
        });
}

bool FnKey::recordModifiers(Recorder recorder)
{
    {
        // The input thread reads the recorder in handle(), hence the lock. The regrab below is
        // needed too, because a recorder makes wanted() ask for the Fn key whatever the settings
        // are.
        std::lock_guard lock(m_mutex);
        m_recorder = std::move(recorder);
    }
    letGo();
    m_events.regrab();
    return m_active && m_events.isRunning();
}

void FnKey::logHeldAlone()
{
    const double now = monotonicSeconds();
    {
        // The time stamp belongs to no object and HotKeys calls this as well, so one limit covers
        // both. After a line at 100 s, a call at 159 s is dropped and one at 160 s is written.
        std::lock_guard lock(heldAloneMutex);
        if (heldAloneLogged && now - *heldAloneLogged < 60)
            return;
        heldAloneLogged = now;
    }
    Log::write(QStringLiteral("hold-key: held alone, nothing starts (said at most once a minute)"));
}

void FnKey::reportInput(const InputEvent& event)
{
    // Clicks sent by the program itself and the repeats of a held key are no new act of the
    // person.
    if (event.ours || event.autorepeat)
        return;
    // Whether the input is wanted is asked on the main thread when it gets there: a notice shown since the last
    // event still hears of the person's next key or click.
    post([time = event.time](FnKey& self) {
        if (ask(self.wantsInput) && self.onInput)
            self.onInput(time);
    });
}

bool FnKey::handle(const InputEvent& event)
{
    if (!m_active)
        return false;
    const int64_t userData = event.ours ? TolvaEvent::marker : 0;
    TapRules::Ask questions;
    questions.secure = [this] { return m_events.secureInput(); };
    questions.recording = [this] { return m_recording.load(); };
    questions.buttonDown = [this] { return m_events.buttonDown(); };
    questions.wantsEsc = [this] { return m_wantsEsc.load(); };
    questions.pointer = [this] { return m_events.pointer(); };

    // Held until carryOut() has returned, so that stop() and letGo() see the rules and m_heldDown
    // change together.
    std::lock_guard lock(m_mutex);
    TapRules::Out out;
    switch (event.type) {
    case InputEvent::Type::flagsChanged: {
        if (m_trace)
            Log::write(QStringLiteral("hold-key: flags key=%1 raw=0x%2")
                           .arg(event.keyCode)
                           .arg(QString::number(event.flags, 16)));
        const bool fnKey = StartKeyPress::isFnKeyCode(event.keyCode);
        const bool fnDown = (event.flags & ModifierFlag::function) != 0;
        // While a recorder is set, modifier changes go to it instead of the rules. It is copied
        // into the posted work, so it runs without the lock and clearing m_recorder does not
        // disturb it. Fn events are kept from other programs, those of other modifiers pass on.
        if (m_recorder && !event.ours) {
            post([recorder = m_recorder, flags = event.flags, code = event.keyCode](FnKey&) { recorder(flags, code); });
            if (!fnKey)
                return false;
            m_keptFnDown = fnDown;
            return true;
        }
        // The release belonging to an Fn press that was kept for the recorder. If the recorder was
        // cleared between the two, this still keeps the release, so no program sees a release
        // without its press.
        if (fnKey && !fnDown && m_keptFnDown) {
            m_keptFnDown = false;
            return true;
        }
        out = m_rules.flags(event.flags, event.keyCode, event.time, userData, questions);
        break;
    }
    case InputEvent::Type::keyDown:
        reportInput(event);
        out = m_rules.keyDown(event.keyCode, event.flags, event.autorepeat, userData, event.time, questions);
        break;
    case InputEvent::Type::keyUp: out = m_rules.keyUp(event.keyCode, userData); break;
    case InputEvent::Type::leftDown:
        reportInput(event);
        // Only a press held by a grab can be held back; any other has reached its program already.
        if (!event.grabbed)
            questions.recording = nullptr;
        out = m_rules.mouseDown(event.location, event.flags, userData, event.time, questions);
        break;
    case InputEvent::Type::leftDragged: out = m_rules.mouseDragged(event.location, userData, event.time); break;
    case InputEvent::Type::leftUp: out = m_rules.mouseUp(event.location, userData, event.time); break;
    case InputEvent::Type::rightDown:
    case InputEvent::Type::otherDown:
        reportInput(event);
        out = m_rules.interrupted(userData, event.time);
        break;
    case InputEvent::Type::scroll: out = m_rules.scrolled(false, true, event.time); break;
    }
    carryOut(out);
    return out.keep;
}

void FnKey::carryOut(const TapRules::Out& out)
{
    if (out.effects.empty())
        return;
    std::vector<TapRules::Effect> forMain;
    // Each effect is a copy because its points are converted here. Cases that `continue` are
    // finished on the input thread, under the lock that guards m_heldDown; those that `break` go
    // on to the main thread.
    for (TapRules::Effect effect : out.effects) {
        switch (effect.kind) {
        case Kind::holdPress: m_heldDown = true; continue;
        case Kind::handBack:
            m_heldDown = false;
            m_events.postLeftClick(false);
            continue;
        case Kind::lostPress:
            m_heldDown = false;
            Log::write(QStringLiteral("pen: a press lost its release, let go"));
            continue;
        // The stroke has claimed the held-back press. With m_heldDown cleared, stop() does not
        // send it to the program under the pointer as a click.
        case Kind::strokeBegin:
            m_heldDown = false;
            effect.from = m_events.toScreen(effect.from);
            effect.to = m_events.toScreen(effect.to);
            break;
        case Kind::strokeMove: effect.to = m_events.toScreen(effect.to); break;
        default: break;
        }
        forMain.push_back(effect);
    }
    if (forMain.empty())
        return;
    // One post for the whole batch keeps the effects in their order and asks for the answers once,
    // after the last callback.
    post([effects = std::move(forMain)](FnKey& self) {
        for (const TapRules::Effect& effect : effects) {
            auto call = [](const std::function<void()>& callback) {
                if (callback)
                    callback();
            };
            switch (effect.kind) {
            case Kind::holdUp:
                if (effect.end == HoldEnd::cancel)
                    Log::write(QStringLiteral("hold-key: a chord in the hold's first half second, its capture goes"));
                if (self.onHoldUp)
                    self.onHoldUp(effect.end);
                break;
            case Kind::strokeBegin:
                Log::write(QStringLiteral("pen: stroke"));
                // The stroke starts at the press point and is then moved to where the pointer is
                // now, which covers the distance travelled while the press was held back.
                if (self.onPenBegin)
                    self.onPenBegin(effect.from);
                if (self.onPenMove)
                    self.onPenMove(effect.to);
                break;
            case Kind::strokeMove:
                if (self.onPenMove)
                    self.onPenMove(effect.to);
                break;
            case Kind::startKey: call(self.onStartKey); break;
            case Kind::heldAlone:
                logHeldAlone();
                call(self.onHeldAlone);
                break;
            case Kind::holdDown: call(self.onHoldDown); break;
            case Kind::secureInput:
                Log::write(QStringLiteral(
                    "hold-key: Secure Event Input is on (a password field?), the press starts and stops nothing"));
                break;
            case Kind::secureBlocked: call(self.onSecureBlocked); break;
            case Kind::esc: call(self.onEsc); break;
            case Kind::strokeEnd: call(self.onPenEnd); break;
            case Kind::undo: call(self.onPenUndo); break;
            case Kind::clear: call(self.onPenClear); break;
            default: break;
            }
        }
        // What the callbacks did may have changed the answers.
        self.refreshAnswers();
    });
}

KeyGrabs FnKey::wanted()
{
    KeyGrabs grabs;
    if (!m_active)
        return grabs;
    std::lock_guard lock(m_mutex);
    // m_keptFnDown keeps the grab after the recorder is gone, until the release of the kept press
    // has arrived.
    grabs.fnKey = m_rules.press.key == HoldKey::fn || m_rules.hold.key == HoldKey::fn || m_recorder || m_keptFnDown;
    // A key kept at its press stays grabbed while it is down, so that its repeats are kept too.
    const auto kept = [&](int64_t code) { return m_rules.keptDowns.count(code) > 0; };
    grabs.escape = m_wantsEsc || kept(EscKey::keyCode);
    const uint64_t penFlag = m_rules.pen.keys.modifier.flag();
    // The undo and clear keys are taken from other programs just for the time after a stroke with
    // the modifier still held, or while one of them is down from a kept press.
    if ((m_recording && m_rules.pen.strokeThisHold) || kept(m_rules.pen.keys.undo) || kept(m_rules.pen.keys.clear)) {
        grabs.keys = {m_rules.pen.keys.undo, m_rules.pen.keys.clear};
        grabs.keysModifier = penFlag;
    }
    // holdsPress() keeps the button grabbed when recording ends in the middle of a press, so its
    // release still comes here.
    if (m_recording || m_rules.pen.holdsPress())
        grabs.penButton = penFlag;
    return grabs;
}

} // namespace tolva
