#include "linux/x11/X11Desktop.h"

#include "linux/x11/XErrors.h"

#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tolva {

/// One display connection with the atoms the desktop reads.
struct X11Desktop::Connection {
    Display* display = nullptr;
    Atom activeWindow = None;
    Atom supportingCheck = None;
    Atom wmPid = None;
    Atom wmName = None;
    Atom utf8 = None;

    Connection() : display(XErrors::survive(XOpenDisplay(nullptr)))
    {
        if (!display)
            return;
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        supportingCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        wmPid = XInternAtom(display, "_NET_WM_PID", False);
        wmName = XInternAtom(display, "_NET_WM_NAME", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
    }
    ~Connection()
    {
        if (display) {
            XErrors::forget(display);
            XCloseDisplay(display);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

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
        if (count >= 1 && format == 32)
            value = reinterpret_cast<unsigned long*>(data)[0];
        XFree(data);
        return value;
    }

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
            XGetInputFocus(display, &window, &revert);
            if (window == None || window == PointerRoot)
                return std::nullopt;
            window = topLevel(window);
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

X11Desktop::X11Desktop() : m_query(std::make_unique<Connection>()), m_wake(eventfd(0, EFD_CLOEXEC))
{
    if (m_query->display && m_wake >= 0)
        m_thread = std::thread([this] { follow(); });
}

X11Desktop::~X11Desktop()
{
    m_stopping = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake >= 0)
        close(m_wake);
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

void X11Desktop::follow()
{
    Connection watch;
    if (!watch.display)
        return;
    const Window root = DefaultRootWindow(watch.display);
    XSelectInput(watch.display, root, PropertyChangeMask);
    XFlush(watch.display);
    uint64_t lastWindow = 0;
    while (!m_stopping) {
        // Asleep until the display server or the end of the follow wakes it.
        pollfd fds[2] = {{ConnectionNumber(watch.display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (XPending(watch.display) == 0 && poll(fds, 2, -1) <= 0)
            continue;
        bool changed = false;
        while (XPending(watch.display) > 0) {
            XEvent event;
            XNextEvent(watch.display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == watch.activeWindow)
                changed = true;
        }
        if (!changed)
            continue;
        const std::optional<FrontWindow> front = watch.front();
        if (!front || front->window == lastWindow)
            continue;
        lastWindow = front->window;
        std::function<void(const FrontWindow&)> handler;
        {
            std::lock_guard lock(m_lock);
            m_activated.push_back(front->pid);
            handler = m_handler;
        }
        if (handler)
            handler(*front);
    }
}

} // namespace tolva
