/*
 * Tells which window is in front, asks for a window to be activated, and lists the processes whose
 * windows came to the front. Outside calls use the query connection under m_queryLock, while the
 * running XThread reads through m_watched. A change of the root window's property sets
 * m_frontChanged, the idle step then calls followFront(), and that appends to m_activated and
 * calls the handler. m_lock guards only the list and the handler, which both sides use.
 */
#include "linux/x11/X11Desktop.h"

#include "linux/x11/XErrors.h"
#include "linux/x11/XThread.h"

#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tolva {

/// The windows as one display connection reads them, with the atoms the desktop reads.
struct X11Desktop::Windows {
    Display* display = nullptr;
    Atom activeWindow = None;
    Atom supportingCheck = None;
    Atom wmPid = None;
    Atom wmName = None;
    Atom utf8 = None;

    explicit Windows(Display* on) : display(on)
    {
        if (!display)
            return;
        // False has the server make a name that does not exist yet, so the atom also holds for a
        // window manager that starts later.
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        supportingCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        wmPid = XInternAtom(display, "_NET_WM_PID", False);
        wmName = XInternAtom(display, "_NET_WM_NAME", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
    }

    /// A window-valued or cardinal-valued property's first item.
    std::optional<unsigned long> cardinal(Window window, Atom property, Atom type) const
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data) !=
                Success ||
            !data)
            return std::nullopt;
        std::optional<unsigned long> value;
        // Xlib hands out 32-bit items as an array of longs, eight bytes apart on 64-bit Linux,
        // hence the cast. A missing property, or one of another type, gives no value, which
        // callers can tell from a stored 0 (None).
        if (count >= 1 && format == 32)
            value = reinterpret_cast<unsigned long*>(data)[0];
        XFree(data);
        return value;
    }

    // Asks the window manager's property first and the input focus only when that gives no value.
    // The window may close between two requests; the later ones then fail, and the result comes
    // without a process or class.
    std::optional<FrontWindow> front() const
    {
        if (!display)
            return std::nullopt;
        const Window root = DefaultRootWindow(display);
        Window window = None;
        if (const auto active = cardinal(root, activeWindow, XA_WINDOW)) {
            // A window manager that keeps the active window says None when every window is minimised or closed;
            // the keyboard focus then rests on a window of its own, which is no app's.
            if (*active == None)
                return std::nullopt;
            window = *active;
        } else {
            // Without a window manager that says, the focus window's top-level stands in.
            int revert = 0;
            // The focus can also be None or PointerRoot, two constants that name no window.
            XGetInputFocus(display, &window, &revert);
            if (window == None || window == PointerRoot)
                return std::nullopt;
            window = topLevel(window);
            // When no supporting window is announced, the comparison with the empty optional is
            // false and the window is kept.
            if (window == None || window == root || window == cardinal(root, supportingCheck, XA_WINDOW))
                return std::nullopt;
        }
        FrontWindow front;
        front.window = window;
        if (const auto pid = cardinal(window, wmPid, XA_CARDINAL))
            front.pid = static_cast<int32_t>(*pid);
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint)) {
            front.wmInstance = QString::fromLocal8Bit(hint.res_name);
            front.wmClass = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        front.appName = front.wmClass;
        if (front.appName.isEmpty() && front.pid > 0) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(front.pid));
            if (comm.open(QIODevice::ReadOnly))
                front.appName = QString::fromUtf8(comm.readAll()).trimmed();
        }
        return front;
    }

    // Climbs from parent to parent until the next one is the root: with root, A, B and C nested in
    // this order, C gives A. The root has no parent and comes back as it is, which front() turns
    // down. The tree may change between the requests, so the climb gives up after 64 steps.
    Window topLevel(Window window) const
    {
        for (int depth = 0; depth < 64 && window != None; ++depth) {
            Window root = None, parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count))
                return None;
            if (children)
                XFree(children);
            if (parent == root || parent == None)
                return window;
            window = parent;
        }
        return None;
    }
};

X11Desktop::X11Desktop()
    : m_queryDisplay(XErrors::survive(XOpenDisplay(nullptr))), m_query(std::make_unique<Windows>(m_queryDisplay)),
      m_thread(std::make_unique<XThread>(QStringLiteral("desktop"))),
      m_watched(std::make_unique<Windows>(m_thread->display()))
{
    if (!m_query->display || !m_watched->display)
        return;
    Display* display = m_watched->display;
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XFlush(display);
    m_thread->start({[this](XEvent& event) {
                         if (event.type == PropertyNotify && event.xproperty.atom == m_watched->activeWindow)
                             m_frontChanged = true;
                     },
                     [this] {
                         // Several changes read in one round are answered with a single look at
                         // the front window, and -1 lets the thread sleep until something new
                         // arrives.
                         if (std::exchange(m_frontChanged, false))
                             followFront();
                         return -1;
                     }});
}

X11Desktop::~X11Desktop()
{
    // The thread's callbacks use m_watched, the list and the handler, which are destroyed before
    // m_thread, so it must have ended first.
    m_thread->stop();
    if (m_queryDisplay) {
        XErrors::forget(m_queryDisplay);
        XCloseDisplay(m_queryDisplay);
    }
}

bool X11Desktop::available() { return m_query->display != nullptr; }

std::optional<FrontWindow> X11Desktop::frontWindow()
{
    std::lock_guard lock(m_queryLock);
    return m_query->front();
}

uint64_t X11Desktop::activations()
{
    std::lock_guard lock(m_lock);
    return m_activated.size();
}

bool X11Desktop::otherAppActivatedSince(uint64_t since, int32_t pid)
{
    std::lock_guard lock(m_lock);
    // Only entries after the caller's earlier activations() count matter: with 7, 9, 7 in the list
    // and since at 2, process 7 gets false, because 9 came before the mark.
    for (size_t i = since; i < m_activated.size(); ++i)
        if (m_activated[i] != pid)
            return true;
    return false;
}

void X11Desktop::activate(uint64_t window)
{
    std::lock_guard lock(m_queryLock);
    Display* display = m_query->display;
    if (!display || !window)
        return;
    // As a pager asks: the window manager then gives the window the focus even though Tolva is not in front.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = m_query->activeWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void X11Desktop::setActivationHandler(std::function<void(const FrontWindow&)> handler)
{
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

void X11Desktop::followFront()
{
    const std::optional<FrontWindow> front = m_watched->front();
    // A change to no window keeps m_lastWindow, so coming back to the same window is not counted
    // again.
    if (!front || front->window == m_lastWindow)
        return;
    m_lastWindow = front->window;
    std::function<void(const FrontWindow&)> handler;
    {
        std::lock_guard lock(m_lock);
        m_activated.push_back(front->pid);
        handler = m_handler;
    }
    // A copy of the handler runs outside the lock, so it may itself call activations() or
    // setActivationHandler() without a deadlock.
    if (handler)
        handler(*front);
}

} // namespace tolva
