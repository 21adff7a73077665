#include "linux/clipboard/X11Clipboard.h"

#include "linux/x11/XErrors.h"
#include "linux/x11/XThread.h"

#include "base/Clock.h"
#include "base/Log.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include <poll.h>

namespace tolva {
namespace {

/// How long one owner is given to answer one request, and all the targets of one snapshot together.
constexpr double requestTimeout = 0.5;
constexpr double snapshotBudget = 3.0;
/// A large answer in steps is given this long and this many bytes at most in all, so that an owner that keeps
/// feeding can neither hold the clipboard's thread nor fill the memory.
constexpr double stepsBudget = 5.0;
constexpr qsizetype stepsLimit = 64 * 1024 * 1024;
/// How long a caller waits for the clipboard's thread at most: longer than any one job takes by the bounds above
/// (a snapshot with a large answer in steps), so that only a thread that hangs is given up on.
constexpr auto callTimeout = std::chrono::seconds(15);
/// How often a large answer under way is checked for a requestor that stopped asking, in milliseconds.
constexpr int transferRound = 200;

/// Targets that describe the selection or act on it, never data to keep.
const QSet<QString>& metaTargets()
{
    static const QSet<QString> names{
        QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"),      QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),        QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("CLIENT_WINDOW"), QStringLiteral("LENGTH"),
    };
    return names;
}

/// Windows of one client share the bits above the server's resource mask.
bool sameClient(Window a, Window b)
{
    constexpr unsigned long clientBits = ~0x1FFFFFUL;
    return a != None && b != None && (a & clientBits) == (b & clientBits);
}

} // namespace

struct X11Clipboard::Worker {
    /// One format we serve: its target, type, element size in bits and data.
    struct Served {
        Atom target = None;
        Atom type = None;
        int format = 8;
        QByteArray data;
    };
    /// What we own on one selection.
    struct Owned {
        uint64_t count = 0;
        Time time = CurrentTime;
        std::vector<Served> formats;
    };
    /// One format of a write of ours, to know a clipboard manager's copy of it: the text, or the image.
    struct Kept {
        Atom target = None;
        QByteArray data;
    };
    struct SelectionState {
        Atom atom = None;
        uint64_t changes = 0;
        std::optional<Owned> owned;
        /// The windows that fetched our write, by its change count; a clipboard manager's copy not counted.
        std::map<uint64_t, std::vector<Window>> fetches;
        /// Counts of owners that took over our own write unchanged (a clipboard manager), to the write's count.
        std::map<uint64_t, uint64_t> sameAs;
        /// The last write of ours and what it holds, kept after a manager took it over.
        uint64_t lastWrite = 0;
        std::optional<Kept> lastKept;
        /// The count of a new owner that followed our write and is not yet known to hold our text or another.
        uint64_t checking = 0;
    };
    /// A large answer handed over in steps.
    struct Transfer {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        int format = 8;
        QByteArray data;
        int offset = 0;
        double started = 0;
    };

    /// The clipboard's thread, with its connection `display`; every job below runs on it.
    XThread thread{QStringLiteral("clipboard")};
    Display* display = thread.display();
    Window window = None;
    int fixesEvent = 0;
    bool fixes = false;
    std::mutex stateLock;
    SelectionState clipboard, primary;
    std::vector<Transfer> transfers;
    int chunk = 1 << 18;
    Atom atomTargets = None, atomIncr = None, atomTimestamp = None, atomMultiple = None, atomUtf8 = None,
         atomProperty = None, atomManager = None, atomSaveTargets = None, atomAtomPair = None;

    Worker()
    {
        if (!display)
            return;
        const auto intern = [&](const char* name) { return XInternAtom(display, name, False); };
        clipboard.atom = intern("CLIPBOARD");
        primary.atom = XA_PRIMARY;
        atomTargets = intern("TARGETS");
        atomIncr = intern("INCR");
        atomTimestamp = intern("TIMESTAMP");
        atomMultiple = intern("MULTIPLE");
        atomUtf8 = intern("UTF8_STRING");
        atomProperty = intern("TOLVA_SELECTION");
        atomManager = intern("CLIPBOARD_MANAGER");
        atomSaveTargets = intern("SAVE_TARGETS");
        atomAtomPair = intern("ATOM_PAIR");
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, CWEventMask, &attributes);
        int fixesError = 0;
        fixes = XFixesQueryExtension(display, &fixesEvent, &fixesError);
        if (fixes) {
            const unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask;
            XFixesSelectSelectionInput(display, window, clipboard.atom, mask);
            XFixesSelectSelectionInput(display, window, primary.atom, mask);
        }
        const long maxRequest =
            XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
        chunk = static_cast<int>(std::min<long>(maxRequest * 4 - 1024, 1 << 18));
        XFlush(display);
        thread.start({[this](XEvent& event) { dispatch(event); },
                      [this] {
                          dropStaleTransfers();
                          // Only a transfer under way has a time-out to keep; else the thread sleeps until needed.
                          return transfers.empty() ? -1 : transferRound;
                      }});
    }

    ~Worker()
    {
        if (!display)
            return;
        // What we hold would go with us: a clipboard manager, when one runs, keeps it.
        (void)thread.call(callTimeout, [this] {
            if (clipboard.owned)
                handToManager(true);
            return true;
        });
        thread.stop();
        XDestroyWindow(display, window);
    }

    SelectionState& state(Selection selection) { return selection == Selection::clipboard ? clipboard : primary; }
    SelectionState* stateOf(Atom atom)
    {
        if (atom == clipboard.atom)
            return &clipboard;
        if (atom == primary.atom)
            return &primary;
        return nullptr;
    }

    /// Waits for an event that `wanted` accepts, handling every other event meanwhile: a job that waits for an
    /// answer still serves the requests of others, its own pastes too.
    bool waitFor(const std::function<bool(const XEvent&)>& wanted, XEvent* out, double seconds)
    {
        const double deadline = monotonicSeconds() + seconds;
        XFlush(display);
        for (;;) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (wanted(event)) {
                    if (out)
                        *out = event;
                    return true;
                }
                dispatch(event);
            }
            const double left = deadline - monotonicSeconds();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, std::max(1, static_cast<int>(left * 1000)));
        }
    }

    void dispatch(const XEvent& event)
    {
        if (fixes && event.type == fixesEvent + XFixesSelectionNotify) {
            ownerChanged(reinterpret_cast<const XFixesSelectionNotifyEvent&>(event));
            return;
        }
        switch (event.type) {
        case SelectionRequest: serve(event.xselectionrequest); break;
        case SelectionClear:
            if (SelectionState* s = stateOf(event.xselectionclear.selection))
                s->owned.reset();
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete)
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            break;
        default: break;
        }
    }

    void ownerChanged(const XFixesSelectionNotifyEvent& event)
    {
        SelectionState* s = stateOf(event.selection);
        if (!s)
            return;
        uint64_t count = 0;
        {
            std::lock_guard lock(stateLock);
            count = ++s->changes;
        }
        if (event.owner == window || !s->lastKept || s->lastWrite == 0)
            return;
        // A clipboard manager takes over what was just written, so that it outlives its writer. When the new
        // owner holds our own text or image unchanged, the write is still ours. Reading it waits for the main loop,
        // since this may run inside another request's wait.
        const uint64_t previous = count - 1;
        const bool followsOurs = previous == s->lastWrite || s->sameAs.count(previous) != 0;
        if (!followsOurs || event.subtype != XFixesSetSelectionOwnerNotify)
            return;
        {
            std::lock_guard lock(stateLock);
            s->checking = count;
        }
        thread.post([this, s, count] { checkTakeover(*s, count); });
    }

    /// Whether the owner that gave `count`, which followed a write of ours, holds it unchanged; once only.
    void checkTakeover(SelectionState& s, uint64_t count)
    {
        if (s.checking != count)
            return;
        if (!s.lastKept) { // our write was put back meanwhile: nothing of ours left to keep
            std::lock_guard lock(stateLock);
            s.checking = 0;
            return;
        }
        const Kept ours = *s.lastKept;
        const uint64_t write = s.lastWrite;
        const std::optional<QByteArray> data = fetch(s.atom, ours.target, requestTimeout, nullptr);
        const bool same = data && *data == ours.data;
        {
            std::lock_guard lock(stateLock);
            if (same)
                s.sameAs[count] = write;
            if (s.checking == count)
                s.checking = 0;
        }
        if (same)
            Log::write(ours.target == atomUtf8 ? QStringLiteral("dictation: a clipboard manager took over our text")
                                               : QStringLiteral("dictation: a clipboard manager took over our image"));
    }

    Time serverTime()
    {
        XChangeProperty(display, window, atomProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        const bool got = waitFor(
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == atomProperty;
            },
            &event, requestTimeout);
        return got ? event.xproperty.time : CurrentTime;
    }

    /// Why the last fetch gave nothing.
    QString fetchFailure;

    /// Asks the owner of `selection` for `target`; nothing when it does not answer in time, refuses, or hands over
    /// more than a transfer may take (`fetchFailure` says which).
    std::optional<QByteArray> fetch(Atom selection, Atom target, double seconds, Atom* typeOut)
    {
        fetchFailure = QStringLiteral("no answer in time");
        XDeleteProperty(display, window, atomProperty);
        XConvertSelection(display, selection, target, atomProperty, window, CurrentTime);
        XEvent event;
        const bool answered = waitFor(
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window &&
                       e.xselection.selection == selection && e.xselection.target == target;
            },
            &event, seconds);
        if (!answered)
            return std::nullopt;
        fetchFailure = QStringLiteral("refused");
        if (event.xselection.property == None)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        QByteArray data;
        if (!readProperty(&type, &format, &data))
            return std::nullopt;
        if (type == atomIncr) {
            data.clear();
            const double stepsEnd = monotonicSeconds() + stepsBudget;
            // Each step arrives as a new value of the property, which we delete to ask for the next.
            for (;;) {
                const double left = stepsEnd - monotonicSeconds();
                if (left <= 0) {
                    fetchFailure = QStringLiteral("its steps took too long");
                    XDeleteProperty(display, window, atomProperty);
                    return std::nullopt;
                }
                const bool step = waitFor(
                    [&](const XEvent& e) {
                        return e.type == PropertyNotify && e.xproperty.window == window &&
                               e.xproperty.atom == atomProperty && e.xproperty.state == PropertyNewValue;
                    },
                    nullptr, std::min(seconds, left));
                if (!step) {
                    fetchFailure = QStringLiteral("no next step in time");
                    return std::nullopt;
                }
                QByteArray piece;
                int pieceFormat = 0;
                if (!readProperty(&type, &pieceFormat, &piece))
                    return std::nullopt;
                if (piece.isEmpty())
                    break;
                if (data.size() + piece.size() > stepsLimit) {
                    fetchFailure = QStringLiteral("larger than %1 MB").arg(stepsLimit / (1024 * 1024));
                    return std::nullopt;
                }
                data += piece;
            }
        }
        if (typeOut)
            *typeOut = type;
        return data;
    }

    /// Reads and deletes our property; data of 32-bit items comes as the longs Xlib gives.
    bool readProperty(Atom* type, int* format, QByteArray* data)
    {
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        long offset = 0;
        data->clear();
        do {
            if (XGetWindowProperty(display, window, atomProperty, offset, 1 << 20, False, AnyPropertyType, type, format,
                                   &count, &after, &bytes) != Success)
                return false;
            if (bytes) {
                const int itemSize = *format == 32 ? int(sizeof(long)) : *format / 8;
                data->append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(count) * itemSize);
                offset += static_cast<long>(count * static_cast<unsigned long>(*format) / 32);
                XFree(bytes);
                bytes = nullptr;
            }
        } while (after > 0 && *format != 0);
        XDeleteProperty(display, window, atomProperty);
        XFlush(display);
        return *type != None;
    }

    QString atomName(Atom atom) const
    {
        char* name = XGetAtomName(display, atom);
        if (!name)
            return {};
        QString text = QString::fromUtf8(name);
        XFree(name);
        return text;
    }

    Result<ClipboardContents> snapshot(SelectionState& s)
    {
        if (s.owned) {
            ClipboardContents contents;
            for (const Served& served : s.owned->formats)
                contents.formats.push_back({atomName(served.target), served.data, atomName(served.type)});
            return contents;
        }
        if (XGetSelectionOwner(display, s.atom) == None)
            return ClipboardContents{};
        const double start = monotonicSeconds();
        Atom type = None;
        const std::optional<QByteArray> list = fetch(s.atom, atomTargets, requestTimeout, &type);
        if (!list)
            return failure(Error::plain(QStringLiteral("the clipboard's owner did not say what it holds")));
        std::vector<Atom> targets;
        for (qsizetype i = 0; i + qsizetype(sizeof(long)) <= list->size(); i += sizeof(long))
            targets.push_back(static_cast<Atom>(*reinterpret_cast<const long*>(list->constData() + i)));
        ClipboardContents contents;
        int offered = 0;
        QStringList missed;
        for (Atom target : targets) {
            const QString name = atomName(target);
            if (name.isEmpty() || metaTargets().contains(name))
                continue;
            ++offered;
            const double left = snapshotBudget - (monotonicSeconds() - start);
            if (left <= 0) {
                missed.append(name + QStringLiteral(" (out of time)"));
                continue;
            }
            Atom dataType = None;
            if (const auto data = fetch(s.atom, target, std::min(requestTimeout, left), &dataType))
                contents.formats.push_back({name, *data, atomName(dataType)});
            else
                missed.append(QStringLiteral("%1 (%2)").arg(name, fetchFailure));
        }
        // What the owner offered but did not hand over cannot come back after the paste: say which.
        if (!missed.isEmpty())
            Log::write(QStringLiteral("dictation: clipboard formats not saved: ") + missed.join(QStringLiteral(", ")));
        if (offered > 0 && contents.formats.empty())
            return failure(Error::plain(QStringLiteral("the clipboard's owner handed over none of its formats")));
        return contents;
    }

    Result<uint64_t> own(SelectionState& s, std::vector<Served> formats, std::optional<Kept> kept)
    {
        const Time time = serverTime();
        XSetSelectionOwner(display, s.atom, window, time);
        if (XGetSelectionOwner(display, s.atom) != window)
            return failure(Error::plain(QStringLiteral("the clipboard could not be taken")));
        s.owned = Owned{0, time, std::move(formats)};
        // The count of our write is the one XFixes gives for our own change of owner.
        if (fixes) {
            XEvent event;
            waitFor(
                [&](const XEvent& e) {
                    if (e.type != fixesEvent + XFixesSelectionNotify)
                        return false;
                    const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
                    return n.selection == s.atom && n.owner == window;
                },
                &event, requestTimeout);
            std::lock_guard lock(stateLock);
            ++s.changes;
        }
        std::lock_guard lock(stateLock);
        s.owned->count = s.changes;
        s.lastWrite = s.changes;
        s.lastKept = std::move(kept);
        s.fetches[s.changes] = {};
        return s.changes;
    }

    std::vector<Served> textFormats(const QString& text) const
    {
        const QByteArray utf8 = text.toUtf8();
        std::vector<Served> formats;
        const auto add = [&](const char* target, Atom type, const QByteArray& data) {
            formats.push_back({XInternAtom(display, target, False), type, 8, data});
        };
        add("UTF8_STRING", atomUtf8, utf8);
        add("text/plain;charset=utf-8", XInternAtom(display, "text/plain;charset=utf-8", False), utf8);
        add("TEXT", atomUtf8, utf8);
        const QByteArray latin1 = text.toLatin1();
        if (QString::fromLatin1(latin1) == text) {
            add("STRING", XA_STRING, latin1);
            add("text/plain", XInternAtom(display, "text/plain", False), latin1);
        }
        return formats;
    }

    bool isOurs(const SelectionState& s, uint64_t count) const
    {
        if (count == 0)
            return false;
        if (s.changes == count)
            return true;
        const auto it = s.sameAs.find(s.changes);
        return it != s.sameAs.end() && it->second == count;
    }

    /// Whether the selection may still hold our write: it does, or a new owner that followed it right away is
    /// still being asked whether it holds our text (a clipboard manager answers within the request's time-out).
    bool mayBeOurs(const SelectionState& s, uint64_t count) const
    {
        if (isOurs(s, count))
            return true;
        const bool followed = s.lastWrite == count || std::any_of(s.sameAs.begin(), s.sameAs.end(),
                                                                  [&](const auto& e) { return e.second == count; });
        return count != 0 && followed && s.checking == s.changes && s.checking != 0;
    }

    bool restore(SelectionState& s, uint64_t count, const ClipboardContents& contents)
    {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            dispatch(event);
        }
        // A manager that just took the selection over is asked now, not after this restore.
        if (s.checking != 0 && s.checking == s.changes)
            checkTakeover(s, s.checking);
        {
            std::lock_guard lock(stateLock);
            if (!isOurs(s, count))
                return false;
        }
        if (contents.isEmpty()) {
            if (XGetSelectionOwner(display, s.atom) == window)
                XSetSelectionOwner(display, s.atom, None, serverTime());
            s.owned.reset();
            XFlush(display);
            return true;
        }
        std::vector<Served> formats;
        for (const auto& format : contents.formats) {
            const Atom target = XInternAtom(display, format.name.toUtf8().constData(), False);
            const Atom type =
                format.type.isEmpty() ? target : XInternAtom(display, format.type.toUtf8().constData(), False);
            formats.push_back({target, type, 8, format.data});
        }
        if (!own(s, std::move(formats), std::nullopt))
            return false;
        {
            std::lock_guard lock(stateLock);
            s.lastKept.reset();
            s.lastWrite = 0;
        }
        if (&s == &clipboard)
            handToManager(false);
        return true;
    }

    /// Asks a running clipboard manager to keep what we hold. On the way out we wait for it to finish.
    void handToManager(bool wait)
    {
        if (XGetSelectionOwner(display, atomManager) == None)
            return;
        std::vector<long> targets;
        for (const Served& served : clipboard.owned->formats)
            targets.push_back(long(served.target));
        XChangeProperty(display, window, atomSaveTargets, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
        XConvertSelection(display, atomManager, atomSaveTargets, atomSaveTargets, window, serverTime());
        if (!wait) {
            XFlush(display);
            return;
        }
        waitFor(
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.selection == atomManager &&
                       e.xselection.target == atomSaveTargets;
            },
            nullptr, 2.0);
    }

    void serve(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        SelectionState* s = stateOf(request.selection);
        const Atom property = request.property == None ? request.target : request.property;
        if (s && s->owned && (request.time == CurrentTime || request.time >= s->owned->time)) {
            if (request.target == atomMultiple) {
                if (request.property != None && serveMultiple(*s, request.requestor, request.property))
                    reply.property = request.property;
            } else if (serveOne(*s, request.requestor, request.target, property)) {
                reply.property = property;
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }

    /// Writes `target` of what we own into the requestor's `property`; false when we do not have it.
    bool serveOne(SelectionState& s, Window requestor, Atom target, Atom property)
    {
        if (target == atomTargets) {
            std::vector<long> atoms{long(atomTargets), long(atomTimestamp), long(atomMultiple)};
            for (const Served& served : s.owned->formats)
                atoms.push_back(long(served.target));
            XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
            return true;
        }
        if (target == atomTimestamp) {
            const long time = long(s.owned->time);
            XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        for (const Served& served : s.owned->formats) {
            if (served.target != target)
                continue;
            send(requestor, property, served);
            countFetch(s, requestor);
            return true;
        }
        return false;
    }

    /// A MULTIPLE request: the requestor's property lists pairs of a target and a property. Each pair is served,
    /// and one we cannot serve has its property replaced by None in the list, which goes back to the requestor.
    bool serveMultiple(SelectionState& s, Window requestor, Atom listProperty)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(display, requestor, listProperty, 0, 1 << 16, False, AnyPropertyType, &type, &format,
                               &count, &after, &bytes) != Success)
            return false;
        std::vector<long> pairs;
        if (bytes && format == 32)
            pairs.assign(reinterpret_cast<const long*>(bytes), reinterpret_cast<const long*>(bytes) + count);
        if (bytes)
            XFree(bytes);
        if (pairs.empty() || pairs.size() % 2 != 0)
            return false;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto target = static_cast<Atom>(pairs[i]);
            const auto property = static_cast<Atom>(pairs[i + 1]);
            if (property == None || target == atomMultiple || !serveOne(s, requestor, target, property))
                pairs[i + 1] = long(None);
        }
        XChangeProperty(display, requestor, listProperty, atomAtomPair, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
        return true;
    }

    void countFetch(SelectionState& s, Window requestor)
    {
        // A clipboard manager copying what we hold is not the app pasting it.
        const Window manager = XGetSelectionOwner(display, atomManager);
        if (sameClient(requestor, manager))
            return;
        std::lock_guard lock(stateLock);
        s.fetches[s.owned->count].push_back(requestor);
    }

    void send(Window requestor, Atom property, const Served& served)
    {
        if (served.data.size() <= chunk) {
            XChangeProperty(display, requestor, property, served.type, served.format, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(served.data.constData()), int(served.data.size()));
            return;
        }
        // Too large for one request: announce the size and hand it over each time the requestor deletes the
        // property.
        XSelectInput(display, requestor, PropertyChangeMask);
        const long size = long(served.data.size());
        XChangeProperty(display, requestor, property, atomIncr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers.push_back({requestor, property, served.type, served.format, served.data, 0, monotonicSeconds()});
    }

    void continueTransfer(Window requestor, Atom property)
    {
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            const int length = std::min<int>(chunk, int(it->data.size()) - it->offset);
            XChangeProperty(display, requestor, property, it->type, it->format, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data.constData() + it->offset), length);
            it->offset += length;
            it->started = monotonicSeconds();
            if (length == 0) {
                XSelectInput(display, requestor, NoEventMask);
                transfers.erase(it);
            }
            XFlush(display);
            return;
        }
    }

    /// A requestor that stopped asking for the rest costs only the time-out.
    void dropStaleTransfers()
    {
        const double now = monotonicSeconds();
        std::erase_if(transfers, [&](const Transfer& t) { return now - t.started > 5.0; });
    }
};

X11Clipboard::X11Clipboard() : m_worker(std::make_unique<Worker>()) {}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::available() const { return m_worker->display != nullptr; }

Result<ClipboardContents> X11Clipboard::snapshot(Selection selection)
{
    return m_worker->thread.call(callTimeout,
                                 [this, selection] { return m_worker->snapshot(m_worker->state(selection)); });
}

Result<uint64_t> X11Clipboard::setText(Selection selection, const QString& text)
{
    return m_worker->thread.call(callTimeout, [this, selection, text] {
        return m_worker->own(m_worker->state(selection), m_worker->textFormats(text),
                             Worker::Kept{m_worker->atomUtf8, text.toUtf8()});
    });
}

Result<uint64_t> X11Clipboard::setImage(Selection selection, const QByteArray& png)
{
    return m_worker->thread.call(callTimeout, [this, selection, png] {
        const Atom type = XInternAtom(m_worker->display, "image/png", False);
        return m_worker->own(m_worker->state(selection), {{type, type, 8, png}}, Worker::Kept{type, png});
    });
}

uint64_t X11Clipboard::changeCount(Selection selection)
{
    std::lock_guard lock(m_worker->stateLock);
    return m_worker->state(selection).changes;
}

bool X11Clipboard::isOurs(Selection selection, uint64_t count)
{
    std::lock_guard lock(m_worker->stateLock);
    return m_worker->mayBeOurs(m_worker->state(selection), count);
}

int X11Clipboard::timesFetched(Selection selection, uint64_t count, uint64_t client)
{
    std::lock_guard lock(m_worker->stateLock);
    const auto& fetches = m_worker->state(selection).fetches;
    const auto it = fetches.find(count);
    if (it == fetches.end())
        return 0;
    if (client == 0)
        return int(it->second.size());
    return int(std::count_if(it->second.begin(), it->second.end(),
                             [&](Window requestor) { return sameClient(requestor, Window(client)); }));
}

bool X11Clipboard::servedByUs(Selection selection, uint64_t count)
{
    // Every change of owner counts, a manager's copy of our text too: the count of our write stays current only
    // while we own the selection ourselves.
    std::lock_guard lock(m_worker->stateLock);
    return count != 0 && m_worker->state(selection).changes == count;
}

bool X11Clipboard::restoreIfOurs(Selection selection, uint64_t count, const ClipboardContents& contents)
{
    if (!available())
        return false;
    return m_worker->thread
        .call(callTimeout, [this, selection, count,
                            contents] { return m_worker->restore(m_worker->state(selection), count, contents); })
        .value_or(false);
}

} // namespace tolva
