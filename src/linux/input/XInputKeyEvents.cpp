#include "linux/input/XInputKeyEvents.h"

#include "linux/xtest/OwnKeys.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "linux/input/XKeyMap.h"
#include "linux/x11/PrimaryScreen.h"
#include "linux/x11/XErrors.h"
#include "linux/x11/XThread.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

namespace tolva {
namespace {

/// The server stamps events in milliseconds of its own clock, on this machine CLOCK_MONOTONIC cut to 32 bits.
/// When the stamp is not a moment ago on our clock, the server's clock is another one and the arrival stands.
double eventSeconds(Time stamp)
{
    const double now = monotonicSeconds();
    const auto nowMs = static_cast<uint32_t>(static_cast<uint64_t>(now * 1000.0));
    // The server may read a coarser clock, a millisecond or so ahead of ours.
    const auto age = static_cast<int32_t>(nowMs - static_cast<uint32_t>(stamp));
    if (age > -1000 && age < 60'000)
        return now - age / 1000.0;
    return now;
}

/// How long the input thread sleeps at most between its rounds, in milliseconds.
constexpr int inputRound = 1000;

/// The bit of button `number` in the buttons held down; buttons past 31 share the last bit.
constexpr unsigned buttonBit(unsigned number) { return 1u << std::min(number, 31u); }
constexpr unsigned leftButtonBit = buttonBit(Button1);
/// Buttons 4 to 7 are the wheel, whose presses are over as soon as they begin.
constexpr unsigned wheelBits = buttonBit(4) | buttonBit(5) | buttonBit(6) | buttonBit(7);
/// The modifiers of an event's state, without its buttons.
constexpr unsigned modifierMasks =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

struct Grab {
    uint8_t keycode;
    unsigned mods;
    friend bool operator==(const Grab&, const Grab&) = default;
};

struct HotKey {
    int id;
    uint8_t keycode;
    unsigned mods;
    KeyEvents::HotKeyHandler handler;
    bool down = false;
};

/// An event already decided, so that its raw and its grabbed copy count once. Each event has one copy of each
/// kind at most, so an entry pairs with one copy of the other kind; two presses within a millisecond stay two.
struct Seen {
    int type = 0;
    unsigned detail = 0;
    Time time = 0;
    bool keep = false;
    bool ours = false;
    bool fromRaw = false;
    bool paired = false;
};

struct Posted {
    int type;
    double at;
};

} // namespace

struct XInputKeyEvents::Impl {
    Display* display = nullptr;
    Window root = 0;
    int xiOpcode = 0;
    int xkbEventBase = 0;
    int randrEventBase = -1;
    XKeyMap keys;
    KeyEventSink* sink = nullptr;

    /// The input thread, with its connection `display`; there while running.
    std::unique_ptr<XThread> thread;
    std::atomic<bool> running{false};
    std::atomic<bool> regrabWanted{false};

    // The input thread's own state.
    std::bitset<256> keysDown;
    unsigned buttonsDown = 0;
    Point lastPointer;
    bool pointerGrabbed = false;
    KeyGrabs grabs;
    std::vector<Grab> keyGrabs;
    unsigned buttonGrab = 0;
    bool buttonGrabbed = false;
    /// The key whose kept press holds the keyboard until its release.
    std::optional<uint8_t> keptKey;
    std::array<Seen, 32> seen{};
    size_t seenNext = 0;
    std::deque<Posted> posted;
    std::vector<HotKey> hotKeys;

    std::mutex screenMutex;
    ScreenSpace space;

    [[nodiscard]] std::array<unsigned, 4> lockVariants() const
    {
        const unsigned num = keys.numLockMask();
        return {0u, static_cast<unsigned>(LockMask), num, LockMask | num};
    }
    [[nodiscard]] unsigned ignoredMask() const { return LockMask | keys.numLockMask(); }

    void loadScreen()
    {
        const ScreenSpace found = primaryScreen(display);
        std::lock_guard lock(screenMutex);
        space = found;
    }

    [[nodiscard]] uint64_t flags() const
    {
        uint64_t out = 0;
        for (size_t code = 0; code < keysDown.size(); ++code) {
            if (keysDown[code])
                out |= XKeyMap::flagOf(keys.role(static_cast<uint8_t>(code)));
        }
        return out;
    }

    /// The other copy of this event, when it came first; the newest such is the one.
    Seen* pairOf(int type, unsigned detail, Time time, bool raw)
    {
        for (size_t back = 1; back <= seen.size(); ++back) {
            Seen& s = seen[(seenNext + seen.size() - back) % seen.size()];
            if (s.type == type && s.detail == detail && s.time == time && s.fromRaw != raw && !s.paired) {
                s.paired = true;
                return &s;
            }
        }
        return nullptr;
    }

    void remember(int type, unsigned detail, Time time, bool keep, bool ours, bool raw)
    {
        seen[seenNext] = {type, detail, time, keep, ours, raw, false};
        seenNext = (seenNext + 1) % seen.size();
    }

    /// Whether the grabbed copy of an event is already waiting behind its raw copy.
    bool grabbedCopyWaiting(int type, unsigned detail, Time time)
    {
        struct Wanted {
            int type;
            unsigned detail;
            Time time;
            bool found = false;
        } wanted{type, detail, time};
        XEvent unused;
        XCheckIfEvent(
            display, &unused,
            [](Display*, XEvent* event, XPointer arg) -> Bool {
                auto* w = reinterpret_cast<Wanted*>(arg);
                if (event->type == w->type) {
                    const unsigned detail =
                        (w->type == KeyPress || w->type == KeyRelease) ? event->xkey.keycode : event->xbutton.button;
                    if (detail == w->detail && event->xkey.time == w->time)
                        w->found = true;
                }
                return False;
            },
            reinterpret_cast<XPointer>(&wanted));
        return wanted.found;
    }

    /// Whether the event is one we posted ourselves: the first one of its kind since we posted it.
    bool takePosted(int type)
    {
        const double now = monotonicSeconds();
        while (!posted.empty() && now - posted.front().at > 2.0)
            posted.pop_front();
        for (auto it = posted.begin(); it != posted.end(); ++it) {
            if (it->type == type) {
                posted.erase(it);
                return true;
            }
        }
        return false;
    }

    bool deliver(InputEvent event)
    {
        const bool keep = sink ? sink->handle(event) : false;
        return keep;
    }

    /// A key went down or up. Gives whether to keep it.
    bool key(bool press, uint8_t keycode, Time time, bool grabbed, bool ours)
    {
        InputEvent event;
        event.keyCode = keys.storedFor(keycode);
        event.ours = ours;
        event.time = eventSeconds(time);
        event.grabbed = grabbed;
        event.location = lastPointer;
        const bool wasDown = keysDown[keycode];
        keysDown[keycode] = press;
        if (keys.role(keycode) != XKeyMap::Role::none) {
            // A modifier's repeat changes nothing.
            if (press && wasDown)
                return false;
            event.type = InputEvent::Type::flagsChanged;
        } else {
            event.type = press ? InputEvent::Type::keyDown : InputEvent::Type::keyUp;
            event.autorepeat = press && wasDown;
        }
        event.flags = flags();
        return deliver(event);
    }

    /// What became of one key event: whether it is kept, and whether we posted it ourselves.
    struct KeyFate {
        bool keep = false;
        bool ours = false;
    };

    KeyFate keyEvent(bool press, uint8_t keycode, Time time, bool fromGrab)
    {
        const int type = press ? KeyPress : KeyRelease;
        if (Seen* s = pairOf(type, keycode, time, !fromGrab))
            return {s->keep, s->ours};
        const bool grabbed = fromGrab || (press && grabbedCopyWaiting(KeyPress, keycode, time));
        // The paste's own Ctrl+V arrives like the person's keys; whoever posted it noted it first.
        const bool ours = OwnKeys::take(keycode, press);
        const bool keep = key(press, keycode, time, grabbed, ours);
        remember(type, keycode, time, keep, ours, !fromGrab);
        return {keep, ours};
    }

    /// Answers a key event that came through one of the taps' grabs, while the keyboard waits for the answer.
    /// A kept press holds the keyboard until the key goes up, so that its release is kept with it: the focused
    /// program never sees a release without its press. Any other key in between goes on to the focused program,
    /// with the modifiers the server holds, and the grab ends there.
    void answerGrabbed(bool press, uint8_t keycode, Time time, bool keep)
    {
        if (!keep) {
            XAllowEvents(display, ReplayKeyboard, time);
            keptKey.reset();
            return;
        }
        if (press && !keptKey)
            keptKey = keycode;
        if (!press && keptKey == keycode) {
            // The grab ends with the release of the key that began it.
            XAllowEvents(display, AsyncKeyboard, time);
            keptKey.reset();
            return;
        }
        XAllowEvents(display, SyncKeyboard, time);
    }

    bool button(bool press, unsigned number, Time time, Point at, bool grabbed, bool ours)
    {
        lastPointer = at;
        const unsigned bit = buttonBit(number);
        buttonsDown = press ? buttonsDown | bit : buttonsDown & ~bit;
        InputEvent event;
        event.time = eventSeconds(time);
        event.flags = flags();
        event.location = at;
        event.grabbed = grabbed;
        event.ours = ours;
        if (number == Button1)
            event.type = press ? InputEvent::Type::leftDown : InputEvent::Type::leftUp;
        else if (!press)
            return false;
        else if (buttonBit(number) & wheelBits)
            event.type = InputEvent::Type::scroll;
        else
            event.type = number == Button3 ? InputEvent::Type::rightDown : InputEvent::Type::otherDown;
        return deliver(event);
    }

    void buttonEvent(bool press, unsigned number, Time time, std::optional<Point> at, bool fromGrab)
    {
        const int type = press ? ButtonPress : ButtonRelease;
        bool keep = false;
        bool ours = false;
        if (Seen* s = pairOf(type, number, time, !fromGrab)) {
            keep = s->keep;
            ours = s->ours;
        } else {
            ours = number == Button1 && takePosted(type);
            Point where = at ? *at : lastPointer;
            if (!at && (press || !pointerGrabbed)) {
                if (auto now = queryPointer())
                    where = *now;
            }
            const bool grabbed = fromGrab || (press && grabbedCopyWaiting(ButtonPress, number, time));
            keep = button(press, number, time, where, grabbed, ours);
            remember(type, number, time, keep, ours, !fromGrab);
        }
        if (fromGrab && press) {
            // A kept press holds the pointer until its release, so that its moves and release come here.
            XAllowEvents(display, keep && !ours ? AsyncPointer : ReplayPointer, time);
            pointerGrabbed = keep && !ours;
        }
        if (!press && pointerGrabbed && (buttonsDown & leftButtonBit) == 0)
            pointerGrabbed = false;
    }

    void dragged(Point at, Time time)
    {
        lastPointer = at;
        InputEvent event;
        event.type = InputEvent::Type::leftDragged;
        event.time = eventSeconds(time);
        event.flags = flags();
        event.location = at;
        event.grabbed = pointerGrabbed;
        deliver(event);
    }

    std::optional<Point> queryPointer()
    {
        Window rootReturn, child;
        int rootX, rootY, winX, winY;
        unsigned mask;
        if (!XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask))
            return std::nullopt;
        lastPointer = {static_cast<double>(rootX), static_cast<double>(rootY)};
        return lastPointer;
    }

    void hotKeyEvent(bool press, const XKeyEvent& key)
    {
        const unsigned mods = key.state & ~ignoredMask() & modifierMasks;
        for (HotKey& hot : hotKeys) {
            if (hot.keycode != key.keycode)
                continue;
            if (press && mods == hot.mods) {
                hot.down = true;
                if (hot.handler)
                    hot.handler(true, eventSeconds(key.time));
            } else if (!press && hot.down) {
                hot.down = false;
                if (hot.handler)
                    hot.handler(false, eventSeconds(key.time));
            }
        }
    }

    [[nodiscard]] bool isHotKey(const XKeyEvent& key) const
    {
        const unsigned mods = key.state & ~ignoredMask() & modifierMasks;
        for (const HotKey& hot : hotKeys) {
            if (hot.keycode == key.keycode && (mods == hot.mods || hot.down))
                return true;
        }
        return false;
    }

    void handle(XEvent& event)
    {
        if (event.type == GenericEvent && event.xcookie.extension == xiOpcode &&
            XGetEventData(display, &event.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            switch (event.xcookie.evtype) {
            case XI_RawKeyPress: (void)keyEvent(true, static_cast<uint8_t>(raw->detail), raw->time, false); break;
            case XI_RawKeyRelease: (void)keyEvent(false, static_cast<uint8_t>(raw->detail), raw->time, false); break;
            case XI_RawButtonPress:
                buttonEvent(true, static_cast<unsigned>(raw->detail), raw->time, std::nullopt, false);
                break;
            case XI_RawButtonRelease:
                buttonEvent(false, static_cast<unsigned>(raw->detail), raw->time, std::nullopt, false);
                break;
            case XI_RawMotion:
                if ((buttonsDown & leftButtonBit) && !pointerGrabbed)
                    dragged(lastPointer, raw->time);
                break;
            default: break;
            }
            XFreeEventData(display, &event.xcookie);
            return;
        }
        switch (event.type) {
        case KeyPress:
        case KeyRelease: {
            const bool press = event.type == KeyPress;
            const auto keycode = static_cast<uint8_t>(event.xkey.keycode);
            if (!keptKey && isHotKey(event.xkey)) {
                // Keys we post ourselves never set off our own hot keys: the paste's chord goes on to the focused
                // program even when the person chose it as a shortcut.
                const KeyFate fate = keyEvent(press, keycode, event.xkey.time, true);
                if (fate.ours) {
                    if (press)
                        XAllowEvents(display, ReplayKeyboard, event.xkey.time);
                    break;
                }
                hotKeyEvent(press, event.xkey);
                // The hot key's grab lasts until its release.
                if (press)
                    XAllowEvents(display, AsyncKeyboard, event.xkey.time);
                break;
            }
            const KeyFate fate = keyEvent(press, keycode, event.xkey.time, true);
            answerGrabbed(press, keycode, event.xkey.time, fate.keep);
            break;
        }
        case ButtonPress:
        case ButtonRelease:
            buttonEvent(event.type == ButtonPress, event.xbutton.button, event.xbutton.time,
                        Point{static_cast<double>(event.xbutton.x_root), static_cast<double>(event.xbutton.y_root)},
                        true);
            break;
        case MotionNotify:
            if (pointerGrabbed)
                dragged({static_cast<double>(event.xmotion.x_root), static_cast<double>(event.xmotion.y_root)},
                        event.xmotion.time);
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            keys.load(display);
            regrabWanted = true;
            break;
        case ConfigureNotify: loadScreen(); break;
        default:
            if (event.type == xkbEventBase) {
                const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&event);
                if (xkb->xkb_type == XkbNewKeyboardNotify || xkb->xkb_type == XkbMapNotify) {
                    keys.load(display);
                    regrabWanted = true;
                }
            } else if (randrEventBase >= 0 && event.type == randrEventBase + RRScreenChangeNotify) {
                XRRUpdateConfiguration(&event);
                loadScreen();
            }
            break;
        }
    }

    void applyGrabs(const KeyGrabs& want, bool force)
    {
        if (want == grabs && !force)
            return;
        grabs = want;
        std::vector<Grab> desired;
        auto add = [&](int64_t stored, unsigned mods) {
            if (auto code = keys.keycodeFor(stored)) {
                for (unsigned variant : lockVariants())
                    desired.push_back({*code, mods | variant});
            }
        };
        if (want.fnKey)
            add(InputEvent::fnKeyCode, 0);
        if (want.escape)
            add(InputEvent::escapeKeyCode, 0);
        for (int64_t stored : want.keys)
            add(stored, keys.maskOf(want.keysModifier));
        for (const Grab& g : keyGrabs) {
            if (std::find(desired.begin(), desired.end(), g) == desired.end())
                XUngrabKey(display, g.keycode, g.mods, root);
        }
        for (const Grab& g : desired) {
            if (std::find(keyGrabs.begin(), keyGrabs.end(), g) == keyGrabs.end())
                XGrabKey(display, g.keycode, g.mods, root, False, GrabModeAsync, GrabModeSync);
        }
        keyGrabs = desired;

        const unsigned buttonMods = want.penButton ? keys.maskOf(want.penButton) : 0;
        if (buttonGrabbed && (!want.penButton || buttonMods != buttonGrab || force)) {
            for (unsigned variant : lockVariants())
                XUngrabButton(display, Button1, buttonGrab | variant, root);
            buttonGrabbed = false;
        }
        if (want.penButton && !buttonGrabbed) {
            for (unsigned variant : lockVariants())
                XGrabButton(display, Button1, buttonMods | variant, root, False,
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeSync, GrabModeAsync, None,
                            None);
            buttonGrab = buttonMods;
            buttonGrabbed = true;
        }
        if (XErrors::takeError(display) != Success)
            Log::write(QStringLiteral("hold-key: another program holds a key Tolva wanted to grab"));
    }

    /// The input thread's round: each event is decided, and the grabs follow what the sink wants after it.
    XThread::Loop loop()
    {
        return {[this](XEvent& event) {
                    handle(event);
                    if (sink)
                        applyGrabs(sink->wanted(), false);
                },
                [this] {
                    if (regrabWanted.exchange(false) && sink)
                        applyGrabs(sink->wanted(), true);
                    return inputRound;
                }};
    }

    /// Lets go of every grab; once the input thread has stopped.
    void ungrabAll()
    {
        for (const Grab& g : keyGrabs)
            XUngrabKey(display, g.keycode, g.mods, root);
        keyGrabs.clear();
        if (keptKey)
            XUngrabKeyboard(display, CurrentTime);
        keptKey.reset();
        if (pointerGrabbed)
            XUngrabPointer(display, CurrentTime);
        XUngrabButton(display, AnyButton, AnyModifier, root);
        XUngrabKey(display, AnyKey, AnyModifier, root);
        XSync(display, False);
    }

    void initialState()
    {
        char keymap[32];
        XQueryKeymap(display, keymap);
        for (int code = 0; code < 256; ++code)
            keysDown[static_cast<size_t>(code)] = (keymap[code / 8] >> (code % 8)) & 1;
        Window rootReturn, child;
        int rootX, rootY, winX, winY;
        unsigned mask = 0;
        if (XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask)) {
            lastPointer = {static_cast<double>(rootX), static_cast<double>(rootY)};
            for (unsigned b = Button1; b <= Button5; ++b) {
                if (mask & (Button1Mask << (b - Button1)))
                    buttonsDown |= buttonBit(b);
            }
        }
    }
};

XInputKeyEvents::XInputKeyEvents() : d(std::make_unique<Impl>()) {}

XInputKeyEvents::~XInputKeyEvents() { stop(); }

Result<void> XInputKeyEvents::start(KeyEventSink* sink)
{
    if (d->running)
        return {};
    auto thread = std::make_unique<XThread>(QStringLiteral("input"));
    Display* display = thread->display();
    if (!display)
        return failure(Error::plain(QStringLiteral("cannot open the X display")));
    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &d->xiOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success)
        return failure(Error::plain(QStringLiteral("the X server has no XInput2")));
    int testEvent, testError, testMajor, testMinor;
    if (!XTestQueryExtension(display, &testEvent, &testError, &testMajor, &testMinor))
        return failure(Error::plain(QStringLiteral("the X server has no XTEST")));
    int xkbOpcode, xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &xkbOpcode, &d->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor))
        return failure(Error::plain(QStringLiteral("the X server has no keyboard extension")));
    int randrError;
    if (!XRRQueryExtension(display, &d->randrEventBase, &randrError))
        d->randrEventBase = -1;

    d->display = display;
    d->root = DefaultRootWindow(display);
    d->sink = sink;
    // A held hot key then repeats its press without a release in between.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    XSelectInput(display, d->root, StructureNotifyMask);
    if (d->randrEventBase >= 0)
        XRRSelectInput(display, d->root, RRScreenChangeNotifyMask);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    XISelectEvents(display, d->root, &mask, 1);

    d->keys.load(display);
    d->loadScreen();
    d->initialState();
    XSync(display, False);

    d->regrabWanted = true;
    d->thread = std::move(thread);
    d->thread->start(d->loop());
    d->running = true;
    return {};
}

void XInputKeyEvents::stop()
{
    if (!d->running)
        return;
    // The jobs posted so far run first; the grabs are let go once the thread no longer uses the connection.
    d->thread->stop();
    d->ungrabAll();
    d->hotKeys.clear();
    d->grabs = {};
    d->buttonGrabbed = false;
    d->pointerGrabbed = false;
    d->running = false;
    d->display = nullptr;
    d->thread.reset();
}

bool XInputKeyEvents::isRunning() const { return d->running; }

void XInputKeyEvents::regrab()
{
    d->regrabWanted = true;
    if (d->thread)
        d->thread->post([] {});
}

uint64_t XInputKeyEvents::modifierFlags() { return d->flags(); }

bool XInputKeyEvents::buttonDown()
{
    // The wheel's presses are over as soon as they begin; there is no button 0.
    return (d->buttonsDown & ~wheelBits & ~buttonBit(0)) != 0;
}

std::optional<Point> XInputKeyEvents::pointer() { return d->queryPointer(); }

Point XInputKeyEvents::toScreen(Point display)
{
    std::lock_guard lock(d->screenMutex);
    // The toolkit may tell the desktop's scale after the screens were read.
    d->space.ratio = ScreenSpace::desktopRatio();
    return d->space.fromDesktop(display);
}

void XInputKeyEvents::postLeftClick(bool pressOnly)
{
    if (d->running && d->thread->isCurrent()) {
        if (d->pointerGrabbed) {
            XUngrabPointer(d->display, CurrentTime);
            d->pointerGrabbed = false;
        }
        const double now = monotonicSeconds();
        d->posted.push_back({ButtonPress, now});
        XTestFakeButtonEvent(d->display, Button1, True, CurrentTime);
        if (!pressOnly) {
            d->posted.push_back({ButtonRelease, now});
            XTestFakeButtonEvent(d->display, Button1, False, CurrentTime);
        }
        XFlush(d->display);
        return;
    }
    if (d->running) {
        d->thread->post([this, pressOnly] { postLeftClick(pressOnly); });
        return;
    }
    if (Display* display = XOpenDisplay(nullptr)) {
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        if (!pressOnly)
            XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    }
}

void XInputKeyEvents::registerHotKey(int id, int64_t keyCode, uint64_t modifiers, HotKeyHandler handler,
                                     Registered registered)
{
    if (!d->running) {
        if (registered)
            registered(
                failure(Error{QStringLiteral("keys"), notWatching, QStringLiteral("the keys are not being watched")}));
        return;
    }
    // The grab is made on the input thread, which answers when the server has; the caller does not wait for it.
    // Each press of the chord waits for the input thread, which passes one of our own on to the focused program.
    d->thread->post([impl = d.get(), id, keyCode, modifiers, handler = std::move(handler),
                     registered = std::move(registered)]() mutable {
        auto answer = [&](Result<void> status) {
            if (registered)
                registered(std::move(status));
        };
        auto code = impl->keys.keycodeFor(keyCode);
        if (!code)
            return answer(
                failure(Error{QStringLiteral("keys"), noSuchKey, QStringLiteral("this keyboard has no such key")}));
        const unsigned mods = impl->keys.maskOf(modifiers);
        (void)XErrors::takeError(impl->display);
        for (unsigned variant : impl->lockVariants())
            XGrabKey(impl->display, *code, mods | variant, impl->root, False, GrabModeAsync, GrabModeSync);
        if (XErrors::takeError(impl->display) != Success) {
            for (unsigned variant : impl->lockVariants())
                XUngrabKey(impl->display, *code, mods | variant, impl->root);
            (void)XErrors::takeError(impl->display);
            return answer(failure(
                Error{QStringLiteral("X11"), BadAccess, QStringLiteral("another program holds the combination")}));
        }
        impl->hotKeys.push_back({id, *code, mods, std::move(handler)});
        answer({});
    });
}

void XInputKeyEvents::unregisterHotKey(int id)
{
    if (!d->running)
        return;
    d->thread->post([impl = d.get(), id] {
        for (auto it = impl->hotKeys.begin(); it != impl->hotKeys.end();) {
            if (it->id != id) {
                ++it;
                continue;
            }
            for (unsigned variant : impl->lockVariants())
                XUngrabKey(impl->display, it->keycode, it->mods | variant, impl->root);
            it = impl->hotKeys.erase(it);
        }
    });
}

} // namespace tolva
