/*
 * Registers the tap and hold shortcuts and turns their presses and releases into capture callbacks
 * and notices. bindHotKeys() asks for the registrations and returns; each answer comes back later
 * to registered(), tied to its request by the number in m_binding. Key events are moved to the
 * main thread, where hotKey() runs them through the press machine of their id and acts on the
 * verdict.
 */
#include "keys/HotKeys.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "keys/FnKey.h"
#include "settings/Settings.h"
#include "settings/ShortcutRules.h"

namespace tolva {
namespace {

bool ask(const std::function<bool()>& question) { return question ? question() : false; }

} // namespace

HotKeys::HotKeys(KeyEvents& events) : m_events(events) {}

HotKeys::~HotKeys() { m_life.end(); }

void HotKeys::bindHotKeys()
{
    // Unbinding first gives back the old registrations, makes their late answers stale and starts
    // both press machines afresh.
    unbindHotKeys();
    std::optional<KeyCombo> start, hold;
    if (Settings::holdKey() == HoldKey::shortcut)
        start = Settings::shortcut(Shortcut::dictate);
    if (Settings::holdToCapture() == HoldKey::shortcut)
        hold = Settings::shortcut(Shortcut::hold);
    const auto [startCombo, holdCombo] = ShortcutRules::hotKeys(start, hold);
    if (holdCombo) {
        // A hold combination that nobody chose is just logged when it fails. The exception is one
        // equal to the start shortcut in use: its failure concerns a key the person relies on, so
        // it is said.
        const bool say = Settings::holdToCaptureChosen() || (Settings::holdKey() == HoldKey::shortcut &&
                                                             *holdCombo == Settings::shortcut(Shortcut::dictate));
        bind(holdId, *holdCombo, say);
    }
    if (startCombo)
        bind(dictateId, *startCombo, true);
}

void HotKeys::bind(int id, const KeyCombo& combo, bool say)
{
    auto handler = [this, watch = m_life.watch(), id](bool pressed, double time) {
        // Secure input is read when the event arrives, not when the main thread gets to it.
        const bool secure = m_events.secureInput();
        runOnMain(watch.guard([this, id, pressed, time, secure] { hotKey(id, pressed, time, secure); }));
    };
    // Asked for: the next unbinding takes it back whatever the answer.
    (id == holdId ? m_holdBound : m_dictateBound) = true;
    // The answer comes later, on the main thread; one that belongs to an earlier binding is ignored.
    m_events.registerHotKey(id, combo.keyCode, combo.flags(), handler,
                            [this, watch = m_life.watch(), binding = m_binding, id, combo, say](Result<void> done) {
                                runOnMain(watch.guard([this, binding, id, combo, say, done = std::move(done)] {
                                    // If binding 3 is replaced by 4 before its answer arrives,
                                    // that answer is dropped. Otherwise an old failure would mark
                                    // the new registration as unbound, and it would not be given
                                    // back.
                                    if (m_binding == binding)
                                        registered(id, combo, say, done);
                                }));
                            });
}

void HotKeys::registered(int id, const KeyCombo& combo, bool say, const Result<void>& done)
{
    // Success needs no step, as bind() set the flag when it asked. A failure clears it below, so
    // that unbindHotKeys() does not unregister what was refused.
    if (done)
        return;
    (id == holdId ? m_holdBound : m_dictateBound) = false;
    if (done.error().is(u"keys", KeyEvents::notWatching)) {
        // Not the key's fault: nothing can be registered until the keys are watched, and then it is bound again.
        Log::write(QStringLiteral("dictate: %1 is not registered: %2").arg(combo.display(), done.error().message));
        return;
    }
    if (done.error().is(u"keys", KeyEvents::noSuchKey)) {
        // A combination stored on another keyboard, or brought over from Parlo: no other program holds it.
        Log::write(QStringLiteral("dictate: could not register %1: %2; pick another key in Settings > Shortcuts")
                       .arg(combo.display(), done.error().message));
        if (say && showNotice)
            showNotice(combo.display() +
                           QStringLiteral(" is not on this keyboard. Pick another key in Settings › Shortcuts."),
                       true);
        return;
    }
    Log::write(QStringLiteral("dictate: could not register %1 (status %2); pick another key in Settings > Shortcuts")
                   .arg(combo.display())
                   .arg(done.error().code));
    if (say && showNotice)
        showNotice(combo.display() + QStringLiteral(" is taken. Pick another key in Settings › Shortcuts."), true);
}

void HotKeys::unbindHotKeys()
{
    ++m_binding;
    if (m_dictateBound)
        m_events.unregisterHotKey(dictateId);
    if (m_holdBound)
        m_events.unregisterHotKey(holdId);
    m_dictateBound = m_holdBound = false;
    // This has to come before the machines are replaced: the new ones ignore the release still to
    // come, and the hold would have no end.
    if (m_holdPress.isHolding && onHoldUp)
        onHoldUp(HoldEnd::tap);
    m_shortcutPress = ShortcutPress(false);
    m_holdPress = ShortcutPress(true);
}

void HotKeys::hotKey(int id, bool pressed, double time, bool secure)
{
    if (id != dictateId && id != holdId)
        return;
    if (secure)
        Log::write(QStringLiteral(
            "hold-key: Secure Event Input is on (a password field?), the press starts and stops nothing"));
    ShortcutPress& machine = id == holdId ? m_holdPress : m_shortcutPress;
    // Asked for the hold shortcut alone. When a capture already runs, its press starts no hold and
    // its release toggles instead, so the same keys can stop a capture begun another way.
    const bool recording = id == holdId && ask(isCapturing);
    const ShortcutPress::Action action =
        pressed ? machine.pressed(time, secure, recording) : machine.released(time, secure);
    // The actions that end a hold share one callback and are dealt with first; the switch sees the
    // remaining ones.
    if (auto end = StartKeyPress::endOf(action)) {
        if (onHoldUp)
            onHoldUp(*end);
        return;
    }
    switch (action) {
    case ShortcutPress::Action::toggle:
        if (onToggle)
            onToggle();
        break;
    case ShortcutPress::Action::holdStart:
        if (onHoldDown)
            onHoldDown();
        break;
    case ShortcutPress::Action::heldAlone:
        FnKey::logHeldAlone();
        heldAlone();
        break;
    case ShortcutPress::Action::blocked: secureBlocked(); break;
    default: break;
    }
}

void HotKeys::heldAlone()
{
    const qint64 shown = Settings::heldAloneHintsShown();
    // The count lives in the settings, so the limit spans launches. A call while a capture is busy
    // returns before counting and uses up none of the hints.
    if (shown >= StartKeyPress::heldAloneHints || !ask(isIdle))
        return;
    Settings::setHeldAloneHintsShown(shown + 1);
    const HoldKey key = Settings::holdKey();
    const QString name = key == HoldKey::shortcut ? Settings::shortcut(Shortcut::dictate).display() : key.title();
    if (showNotice)
        showNotice(QStringLiteral("Tap ") + name + QStringLiteral(" to start"), false);
}

void HotKeys::secureBlocked()
{
    // Tested before the time is stamped, so a blocked press during a capture does not start the
    // ten minutes. After a notice at 1000 s, a press at 1599 s is silent and one at 1600 s is told
    // again.
    if (!ask(isIdle))
        return;
    const double now = monotonicSeconds();
    if (m_secureNoticeShown && now - *m_secureNoticeShown < 600)
        return;
    m_secureNoticeShown = now;
    // The desktop does not say which program holds secure input.
    Log::write(QStringLiteral("hold-key: a press blocked by Secure Event Input, said on the lumo"));
    if (showNotice)
        showNotice(QStringLiteral("Secure input is on, the key can't start a capture"), true);
}

} // namespace tolva
