/*
 * Turns a stored key code into the character printed for it by opening a display on first use,
 * picking a Latin layout group and converting the key's symbol. One mutex covers the whole of a
 * naming call, because the connection, the key map and the pending events are shared between
 * callers.
 */
#include "linux/input/XLayoutNamer.h"

#include "linux/input/XKeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace tolva {

struct XLayoutNamer::Impl {
    Display* display = nullptr;
    XKeyMap keys;
    ~Impl()
    {
        if (display)
            XCloseDisplay(display);
    }
};

XLayoutNamer::XLayoutNamer() = default;
XLayoutNamer::~XLayoutNamer() = default;

// Latin symbols equal their code points, and Unicode ones carry an offset of 0x1000000, so
// 0x10020AC gives U+20AC. The Cyrillic block follows KOI8 order, not the alphabet, hence the
// table: 0x6C6 is index 6, "ф". Space and the no-break space fall outside the ranges and give
// nothing.
std::optional<QString> XLayoutNamer::characterOf(unsigned long keysym)
{
    char32_t code = 0;
    if ((keysym > 0x20 && keysym <= 0x7E) || (keysym > 0xA0 && keysym <= 0xFF))
        code = static_cast<char32_t>(keysym);
    else if (keysym >= 0x1000100 && keysym <= 0x110FFFF)
        code = static_cast<char32_t>(keysym - 0x1000000);
    else if (keysym >= 0x6C0 && keysym <= 0x6FF)
        code = QStringView(u"юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ")
                   .at(static_cast<qsizetype>(keysym - 0x6C0))
                   .unicode();
    else if (keysym == 0x6A3)
        code = U'ё';
    else if (keysym == 0x6B3)
        code = U'Ё';
    if (code == 0)
        return std::nullopt;
    return QString::fromUcs4(&code, 1);
}

std::optional<QString> XLayoutNamer::name(uint32_t keyCode)
{
    std::lock_guard lock(m_mutex);
    if (!d) {
        // Set even when the display cannot be opened, so later calls return nothing without trying
        // again.
        d = std::make_unique<Impl>();
        d->display = XOpenDisplay(nullptr);
        if (d->display)
            d->keys.load(d->display);
    }
    if (!d->display)
        return std::nullopt;
    // The layout may have changed since the last name.
    XkbStateRec state;
    if (XkbGetState(d->display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    // The round trip brings in mapping events already sent; refreshing on them drops Xlib's cached
    // symbols, which would otherwise name keys from the old layout.
    XSync(d->display, False);
    while (XPending(d->display)) {
        XEvent event;
        XNextEvent(d->display, &event);
        if (event.type == MappingNotify)
            XRefreshKeyboardMapping(&event.xmapping);
    }
    const auto code = d->keys.keycodeFor(keyCode);
    if (!code)
        return std::nullopt;
    // Keys are named from a Latin layout, as they are on the shortcut's keys, even while another is active: the
    // active group when it is Latin, else the first group that is.
    const auto letterA = d->keys.keycodeFor(0);
    // A group is judged by the symbol on the A position, stored code 0: "q" on a French layout
    // passes, a Cyrillic letter does not. If no group passes, the active one is kept.
    auto latin = [&](int group) {
        if (!letterA)
            return group == state.group;
        const KeySym a = XkbKeycodeToKeysym(d->display, *letterA, group, 0);
        return a >= 0x20 && a <= 0x7E;
    };
    int group = state.group;
    if (!latin(group)) {
        for (int other = 0; other < XkbNumKbdGroups; ++other)
            if (latin(other)) {
                group = other;
                break;
            }
    }
    const KeySym sym = XkbKeycodeToKeysym(d->display, *code, group, 0);
    return characterOf(sym);
}

} // namespace tolva
