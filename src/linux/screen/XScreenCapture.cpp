/*
 * Lists the top-level X11 windows front to back, and paints chosen ones from their off-screen
 * contents into two pictures of the same area, one with the ink windows and one without. Two
 * display connections divide the work: the list uses one without a lock, while redirecting and
 * stills share the other under a mutex. Windows must be redirected before their contents can be
 * grabbed, so a still does that itself unless holdContents() has done it for a whole take.
 * Positions are root window pixels inside, and pass through the ScreenSpace on their way in and
 * out.
 */
#include "linux/screen/XScreenCapture.h"

#include "linux/compositor/X11Compositing.h"
#include "linux/x11/PrimaryScreen.h"
#include "linux/x11/XErrors.h"

#include <QPainter>
#include <QRegion>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>

#include <algorithm>

namespace tolva {
namespace {

Error screenError(const QString& text) { return {QStringLiteral("screen"), 1, text}; }

} // namespace

// One display connection with the atoms looked up once. When the display cannot be opened,
// `display` stays null and the other members stay zero; the helpers below do not check for that,
// so callers test `display` first.
struct XScreenCapture::Connection {
    Display* display = nullptr;
    Window root = 0;
    bool composite = false;
    Atom wmState = 0, netName = 0, utf8 = 0, netPid = 0, netType = 0, opacity = 0;
    Atom typeDesktop = 0, typeDock = 0, typeMenu = 0, typePopup = 0, typeDropdown = 0, stateAbove = 0, netState = 0;

    Connection()
    {
        // Windows may vanish between two requests: their errors only make that one request fail.
        display = XErrors::survive(XOpenDisplay(nullptr));
        if (!display)
            return;
        root = DefaultRootWindow(display);
        int event = 0, error = 0, major = 0, minor = 2;
        // grab() needs window pixmaps that can be named, which came with Composite 0.2: version
        // 0.1 is turned down, 0.2 and 1.0 pass.
        composite = XCompositeQueryExtension(display, &event, &error) &&
                    XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
        // False lets the server create a name it does not know yet, so an atom is not None merely
        // because no program has used it.
        auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
        wmState = atom("WM_STATE");
        netName = atom("_NET_WM_NAME");
        utf8 = atom("UTF8_STRING");
        netPid = atom("_NET_WM_PID");
        netType = atom("_NET_WM_WINDOW_TYPE");
        opacity = atom("_NET_WM_WINDOW_OPACITY");
        typeDesktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        typeDock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        typeMenu = atom("_NET_WM_WINDOW_TYPE_MENU");
        typePopup = atom("_NET_WM_WINDOW_TYPE_POPUP_MENU");
        typeDropdown = atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU");
        netState = atom("_NET_WM_STATE");
        stateAbove = atom("_NET_WM_STATE_ABOVE");
    }
    ~Connection()
    {
        if (!display)
            return;
        XErrors::forget(display);
        XCloseDisplay(display);
    }

    /// The property as raw items, empty when it is missing.
    std::vector<unsigned long> longs(Window w, Atom property, Atom type) const
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> out;
        if (XGetWindowProperty(display, w, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            // Xlib hands over 32-bit items as an array of C longs, which are 8 bytes wide on
            // 64-bit Linux, so reading them as uint32_t would yield every item in two halves. The
            // request stops at 64 items; a longer list is cut there.
            auto* items = reinterpret_cast<unsigned long*>(data);
            out.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return out;
    }

    // Text of at most 4096 units of 4 bytes, so 16384 bytes. A property of another type than the
    // one asked for comes back without items and gives an empty string, just like a missing one.
    QString text(Window w, Atom property, Atom type) const
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QString out;
        if (XGetWindowProperty(display, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 8)
            out = type == utf8 ? QString::fromUtf8(reinterpret_cast<char*>(data), qsizetype(count))
                               : QString::fromLatin1(reinterpret_cast<char*>(data), qsizetype(count));
        if (data)
            XFree(data);
        return out;
    }

    // Asks for zero bytes of WM_STATE, because its presence is enough: the window manager puts it
    // on the windows it manages. A missing property shows as the actual type None.
    bool hasState(Window w) const
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &actual, &format, &count,
                                            &after, &data) == Success &&
                         actual != None;
        if (data)
            XFree(data);
        return has;
    }

    /// The app's own window inside a window manager's frame.
    Window client(Window w, int depth = 0) const
    {
        if (hasState(w))
            return w;
        // The window itself and three levels below it are tested; the limit bounds the round trips
        // to the server, one or two for each window visited.
        if (depth >= 3)
            return 0;
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, w, &rootOut, &parent, &children, &count)) {
            // Children come bottom to top, so counting down tries the topmost first, and the
            // search ends at the first hit.
            for (unsigned int i = count; i-- > 0 && !found;)
                found = client(children[i], depth + 1);
            if (children)
                XFree(children);
        }
        return found;
    }
};

namespace {

/// Every top-level window keeps its contents off screen, or shows them on screen again. A window redirected just
/// now holds what the screen showed where it lies (ink and windows on top included) until it paints again, so
/// the ink redirects for a whole take, not for a single still.
void redirect(Display* display, Window root, bool on)
{
    // The server keeps redirects per client, so both calls must come over the same connection.
    // Automatic mode leaves it to the server to go on showing the windows on screen.
    if (on)
        XCompositeRedirectSubwindows(display, root, CompositeRedirectAutomatic);
    else
        XCompositeUnredirectSubwindows(display, root, CompositeRedirectAutomatic);
    XSync(display, False);
}

} // namespace

XScreenCapture::XScreenCapture() : m_list(std::make_unique<Connection>()), m_stills(std::make_unique<Connection>()) {}

// Ends a hold that is still on while the connection is alive; without one this does nothing.
XScreenCapture::~XScreenCapture() { holdContents(false); }

void XScreenCapture::holdContents(bool held)
{
    std::lock_guard lock(m_stillsMutex);
    Connection& c = *m_stills;
    // Holds are not counted: a second call with true changes nothing, and a single false ends the
    // hold.
    if (!c.display || !c.composite || held == m_held)
        return;
    redirect(c.display, c.root, held);
    m_held = held;
}

// Both values are set once, when the connection is made, so they are read without the mutex.
bool XScreenCapture::permitted() const { return m_stills->display && m_stills->composite; }

bool XScreenCapture::compositing() const { return X11Compositing().isActive(); }

// No value means that the window list could not be read; an empty list means that no window
// qualified.
std::optional<std::vector<ScreenWindow>> XScreenCapture::onScreen()
{
    Connection& c = *m_list;
    if (!c.display)
        return std::nullopt;
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.display, c.root, &rootOut, &parent, &children, &count))
        return std::nullopt;
    std::vector<ScreenWindow> out;
    const ScreenSpace space = primaryScreen(c.display);
    // The tree lists the windows bottom to top; ours is front to back.
    for (unsigned int i = count; i-- > 0;) {
        const Window w = children[i];
        XWindowAttributes a{};
        // A window may have closed since the tree was read, and an InputOnly window has no pixels
        // to show.
        if (!XGetWindowAttributes(c.display, w, &a) || a.map_state != IsViewable || a.c_class == InputOnly)
            continue;
        ScreenWindow sw;
        sw.id = uint32_t(w);
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and
        // carry no WM_STATE, so they stand for themselves.
        const Window client = a.override_redirect ? w : c.client(w);
        if (!client && !a.override_redirect)
            continue; // a frame without an app window
        sw.client = uint32_t(client ? client : w);
        // X gives the size without the border but the position of its outer corner: a width of 100
        // with a border of 2 makes a frame 104 wide.
        sw.frame = space.windowFromDesktop(
            {double(a.x), double(a.y), double(a.width + 2 * a.border_width), double(a.height + 2 * a.border_width)});
        const auto pid = c.longs(sw.client, c.netPid, XA_CARDINAL);
        sw.pid = pid.empty() ? 0 : int32_t(pid.front());
        const auto opacity = c.longs(sw.client, c.opacity, XA_CARDINAL);
        // The full 32-bit value is opaque: 4294967295 gives 1.0, 2147483647 about 0.5. The cast
        // drops whatever fills the upper half of the long.
        sw.alpha = opacity.empty() ? 1.0 : double(uint32_t(opacity.front())) / 4294967295.0;
        XClassHint hint{};
        if (XGetClassHint(c.display, sw.client, &hint)) {
            sw.app = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        sw.title = c.text(sw.client, c.netName, c.utf8);
        // The older WM_NAME stands in only when it is plain Latin-1 text; in another encoding the
        // title stays empty.
        if (sw.title.isEmpty())
            sw.title = c.text(sw.client, XA_WM_NAME, XA_STRING);
        const auto types = c.longs(sw.client, c.netType, XA_ATOM);
        const auto states = c.longs(sw.client, c.netState, XA_ATOM);
        auto is = [&](const std::vector<unsigned long>& list, Atom atom) {
            return std::find(list.begin(), list.end(), atom) != list.end();
        };
        // The first match wins, so the order matters: a menu is usually override-redirect too and
        // must be met as a menu before it would count as an overlay. With no match the layer keeps
        // its default.
        if (is(types, c.typeDesktop))
            sw.layer = WindowLevel::desktop;
        else if (is(types, c.typeDock))
            sw.layer = WindowLevel::dock;
        else if (is(types, c.typeMenu) || is(types, c.typePopup) || is(types, c.typeDropdown))
            sw.layer = WindowLevel::popUpMenu;
        else if (a.override_redirect)
            sw.layer = WindowLevel::overlay;
        else if (is(states, c.stateAbove))
            sw.layer = WindowLevel::floating;
        out.push_back(std::move(sw));
    }
    if (children)
        XFree(children);
    return out;
}

namespace {

/// A window's contents as an image, with its place; nothing when the window is gone or unmapped.
struct Piece {
    QImage image;
    // In root pixels with the border included, whereas the shape is relative to the window.
    QRect frame;
    QRegion shape; // empty: the whole frame
};

std::optional<Piece> grab(Display* display, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable)
        return std::nullopt;
    // The window may close right now: then the pixmap names nothing and reading it fails below.
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, w);
    const int width = a.width + 2 * a.border_width, height = a.height + 2 * a.border_width;
    // Reads the pixmap and not the window, whose covered parts would be lost. The pixmap includes
    // the border, hence the enlarged size.
    XImage* x = XGetImage(display, pixmap, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    XFreePixmap(display, pixmap);
    if (!x)
        return std::nullopt;
    Piece piece;
    piece.frame = QRect(a.x, a.y, width, height);
    // Other pixel layouts leave the image null, and the window then counts as one that cannot be
    // grabbed.
    if (x->bits_per_pixel == 32) {
        // The view borrows the memory of the XImage, so the copy must be made before XDestroyImage
        // frees it. Only a depth of 32 carries alpha, already multiplied in; at other depths the
        // fourth byte means nothing and is ignored.
        const QImage view(reinterpret_cast<const uchar*>(x->data), width, height, x->bytes_per_line,
                          a.depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        piece.image = view.copy();
    }
    XDestroyImage(x);
    if (piece.image.isNull())
        return std::nullopt;
    int count = 0, ordering = 0;
    if (XRectangle* rects = XShapeGetRectangles(display, w, ShapeBounding, &count, &ordering)) {
        for (int i = 0; i < count; ++i)
            piece.shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        XFree(rects);
    }
    return piece;
}

void paint(QPainter& painter, const Piece& piece, const QRect& area)
{
    // Both rectangles are in root pixels: a window at (130, 90) in an area at (100, 50) is drawn
    // at (30, 40). The clip is set after the shift because it counts from the window, and
    // restoring keeps both from the next piece.
    painter.save();
    painter.translate(piece.frame.x() - area.x(), piece.frame.y() - area.y());
    if (!piece.shape.isEmpty())
        painter.setClipRegion(piece.shape);
    painter.drawImage(0, 0, piece.image);
    painter.restore();
}

} // namespace

// Both lists hold top-level ids as in ScreenWindow::id, and their own order has no effect. With A,
// I, C stacked bottom to top, `under` {A, C} and `ink` {I}, the clean picture gets A, C and the
// other A, C, I: ink ends up on top wherever it was stacked.
Result<InkStills> XScreenCapture::stills(const Rect& area, int width, int height, const std::vector<uint32_t>& under,
                                         const std::vector<uint32_t>& ink)
{
    // Held to the end, so that holdContents() cannot undo the redirect between two grabs.
    std::lock_guard lock(m_stillsMutex);
    Connection& c = *m_stills;
    if (!c.display || !c.composite)
        return failure(screenError(QStringLiteral("the display keeps no window contents off screen")));
    if (width < 1 || height < 1)
        return failure(screenError(QStringLiteral("the screen has no size")));
    // A still outside a take's hold redirects for itself alone.
    struct Hold {
        // Declared after the lock, this is destroyed before it: the redirect ends on every return
        // while the mutex is still held, and a take's own hold is left alone.
        Connection& c;
        bool own;
        ~Hold()
        {
            if (own)
                redirect(c.display, c.root, false);
        }
    } hold{c, !m_held};
    if (hold.own)
        redirect(c.display, c.root, true);

    // Windows are painted bottom to top, in the order the tree stacks them.
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(c.display, c.root, &rootOut, &parent, &children, &count))
        return failure(screenError(QStringLiteral("the window list cannot be read")));
    std::vector<Window> stacked(children, children + count);
    if (children)
        XFree(children);

    const ScreenSpace space = primaryScreen(c.display);
    const Rect onRoot = space.desktopFromWindow(area);
    // The pictures are first painted at the size of the area in root pixels, one to one, with
    // fractions cut off: 10.7 becomes 10.
    const QRect region(int(onRoot.x), int(onRoot.y), int(onRoot.width), int(onRoot.height));
    InkStills out;
    out.clean = QImage(region.size(), QImage::Format_RGB32);
    // White remains wherever none of the chosen windows lies.
    out.clean.fill(Qt::white);
    out.withInk = out.clean;
    QPainter clean(&out.clean), withInk(&out.withInk);
    auto listed = [](const std::vector<uint32_t>& ids, Window w) {
        return std::find(ids.begin(), ids.end(), uint32_t(w)) != ids.end();
    };
    for (Window w : stacked) {
        if (!listed(under, w))
            continue;
        const auto piece = grab(c.display, w);
        if (!piece)
            continue; // closed or hidden since the stroke: only this window is missing
        paint(clean, *piece, region);
        paint(withInk, *piece, region);
        // Places of the windows that were really painted, bottom to top; ink windows are not among
        // them.
        out.shown.push_back(space.windowFromDesktop({double(piece->frame.x()), double(piece->frame.y()),
                                                     double(piece->frame.width()), double(piece->frame.height())}));
    }
    for (Window w : stacked)
        if (listed(ink, w))
            if (const auto piece = grab(c.display, w))
                paint(withInk, *piece, region);
    // The painters must let go of their images before scaling replaces these below.
    clean.end();
    withInk.end();
    // The result has exactly the size asked for, even if that stretches it: an area of 2880 by
    // 1800 pixels asked for at 1440 by 900 is halved.
    if (out.clean.width() != width || out.clean.height() != height) {
        out.clean = out.clean.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        out.withInk = out.withInk.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return out;
}

} // namespace tolva
