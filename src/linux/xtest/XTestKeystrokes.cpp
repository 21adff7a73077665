/*
 * Posts a paste chord as fake key events through XTEST and reads which modifier keys are down.
 * postPaste() first finds the key codes it needs, in the active layout group if possible, and only
 * then sends a key, so a missing one leaves nothing pressed. It notes each event in OwnKeys before
 * sending it. Both operations share one display connection, so each holds m_lock throughout.
 */
#include "linux/xtest/XTestKeystrokes.h"

#include "linux/x11/XErrors.h"

#include "linux/xtest/OwnKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <vector>

namespace tolva {
namespace {

/// A key code and the layout group in which it gives the wanted symbol at its first level.
struct KeyIn {
    KeyCode code = 0;
    int group = 0;
};

/// The key that gives `sym` unshifted, in the active group when it can, else in another loaded group.
std::optional<KeyIn> findKey(Display* display, KeySym sym, int activeGroup)
{
    XkbDescPtr xkb = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb)
        return std::nullopt;
    std::optional<KeyIn> found;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (int code = xkb->min_key_code; code <= xkb->max_key_code && !found; ++code) {
            const int groups = XkbKeyNumGroups(xkb, code);
            for (int group = 0; group < groups && !found; ++group) {
                // The first pass looks only at the active group and the second only at the others:
                // with group 1 active, group 0 is skipped at first and searched in the second
                // pass.
                if ((pass == 0) != (group == activeGroup))
                    continue;
                // The width is checked first because a group can have no symbols at all, and then
                // there is no level 0 to read.
                if (XkbKeyGroupWidth(xkb, code, group) >= 1 && XkbKeySymEntry(xkb, code, 0, group) == sym)
                    found = KeyIn{static_cast<KeyCode>(code), group};
            }
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return found;
}

} // namespace

XTestKeystrokes::XTestKeystrokes() : m_display(XErrors::survive(XOpenDisplay(nullptr)))
{
    if (!m_display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    m_xtest = XTestQueryExtension(m_display, &event, &error, &major, &minor);
    // Our own keys must not wait behind a grab of the server.
    XTestGrabControl(m_display, True);
}

XTestKeystrokes::~XTestKeystrokes()
{
    if (m_display) {
        XErrors::forget(m_display);
        XCloseDisplay(m_display);
    }
}

bool XTestKeystrokes::available() { return m_display && m_xtest; }

Result<void> XTestKeystrokes::postPaste(PasteChord chord)
{
    std::lock_guard lock(m_lock);
    if (!available())
        return failure(Error::plain(QStringLiteral("keys cannot be posted on this display (no XTEST)")));

    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    const int activeGroup = state.group;
    const KeySym letter = chord == PasteChord::shiftInsert ? XK_Insert : XK_v;
    const std::optional<KeyIn> key = findKey(m_display, letter, activeGroup);
    if (!key)
        return failure(Error::plain(QStringLiteral("the keyboard layout has no key for the paste chord")));

    std::vector<KeyCode> modifiers;
    if (chord == PasteChord::ctrlV || chord == PasteChord::ctrlShiftV)
        modifiers.push_back(XKeysymToKeycode(m_display, XK_Control_L));
    if (chord == PasteChord::ctrlShiftV || chord == PasteChord::shiftInsert)
        modifiers.push_back(XKeysymToKeycode(m_display, XK_Shift_L));
    // XKeysymToKeycode gives 0 for a symbol that no key has.
    for (KeyCode code : modifiers)
        if (code == 0)
            return failure(Error::plain(QStringLiteral("the keyboard has no Ctrl or Shift key")));

    // Apps match Ctrl+V by the symbol of the active group; a layout without Latin letters gets the group that has
    // them for the length of the chord.
    const bool switchGroup = key->group != activeGroup;
    if (switchGroup) {
        XkbLockGroup(m_display, XkbUseCoreKbd, static_cast<unsigned>(key->group));
        XSync(m_display, False);
    }
    const auto post = [&](KeyCode code, bool press) {
        // The note goes first, since a listener may see the event as soon as the server has it.
        OwnKeys::note(code, press);
        XTestFakeKeyEvent(m_display, code, press ? True : False, CurrentTime);
    };
    for (KeyCode code : modifiers)
        post(code, true);
    post(key->code, true);
    post(key->code, false);
    // Modifiers are released in reverse order, so ctrlShiftV runs Ctrl, Shift, V down and then V,
    // Shift, Ctrl up.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        post(*it, false);
    // The server finishes the chord before the group goes back; without a switch, the sync still
    // sends the buffered events.
    XSync(m_display, False);
    if (switchGroup) {
        XkbLockGroup(m_display, XkbUseCoreKbd, static_cast<unsigned>(activeGroup));
        XSync(m_display, False);
    }
    return {};
}

HeldModifiers XTestKeystrokes::heldModifiers()
{
    std::lock_guard lock(m_lock);
    HeldModifiers held;
    if (!m_display)
        return held;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    const auto down = [&](KeySym sym) {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        // The server gives one bit for each of 256 key codes, eight to a byte: code 50 is bit 2 of
        // byte 6.
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    held.shift = down(XK_Shift_L) || down(XK_Shift_R);
    held.leftCtrl = down(XK_Control_L);
    held.rightCtrl = down(XK_Control_R);
    held.alt = down(XK_Alt_L) || down(XK_Meta_L);
    held.super = down(XK_Super_L) || down(XK_Super_R);
    return held;
}

} // namespace tolva
