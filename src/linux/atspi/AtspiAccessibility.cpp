#include "linux/atspi/AtspiAccessibility.h"

#include "linux/atspi/WrittenText.h"

#include "base/Clock.h"
#include "base/SerialQueue.h"
#include "base/Text.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QMap>
#include <QSet>

#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tolva {
namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* textInterface = "org.a11y.atspi.Text";
constexpr const char* registry = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr int maxVisited = 5000;
constexpr int maxClimb = 100;
// AT-SPI's relation of a window to the document it shows.
constexpr uint relationEmbeds = 13;

// AT-SPI's states, by their bit in the state set.
constexpr int stateActive = 1;
constexpr int stateEditable = 7;
constexpr int stateFocused = 12;
constexpr int stateShowing = 25;

// AT-SPI's role names, in the order of the protocol's role numbers.
constexpr std::array roleNames{
    "invalid",
    "accelerator label",
    "alert",
    "animation",
    "arrow",
    "calendar",
    "canvas",
    "check box",
    "check menu item",
    "color chooser",
    "column header",
    "combo box",
    "date editor",
    "desktop icon",
    "desktop frame",
    "dial",
    "dialog",
    "directory pane",
    "drawing area",
    "file chooser",
    "filler",
    "focus traversable",
    "font chooser",
    "frame",
    "glass pane",
    "html container",
    "icon",
    "image",
    "internal frame",
    "label",
    "layered pane",
    "list",
    "list item",
    "menu",
    "menu bar",
    "menu item",
    "option pane",
    "page tab",
    "page tab list",
    "panel",
    "password text",
    "popup menu",
    "progress bar",
    "push button",
    "radio button",
    "radio menu item",
    "root pane",
    "row header",
    "scroll bar",
    "scroll pane",
    "separator",
    "slider",
    "spin button",
    "split pane",
    "status bar",
    "table",
    "table cell",
    "table column header",
    "table row header",
    "tearoff menu item",
    "terminal",
    "text",
    "toggle button",
    "tool bar",
    "tool tip",
    "tree",
    "tree table",
    "unknown",
    "viewport",
    "window",
    "extended",
    "header",
    "footer",
    "paragraph",
    "ruler",
    "application",
    "autocomplete",
    "editbar",
    "embedded",
    "entry",
    "chart",
    "caption",
    "document frame",
    "heading",
    "page",
    "section",
    "redundant object",
    "form",
    "link",
    "input method window",
    "table row",
    "tree item",
    "document spreadsheet",
    "document presentation",
    "document text",
    "document web",
    "document email",
    "comment",
    "list box",
    "grouping",
    "image map",
    "notification",
    "info bar",
    "level bar",
    "title bar",
    "block quote",
    "audio",
    "video",
    "definition",
    "article",
    "landmark",
    "log",
    "marquee",
    "math",
    "rating",
    "timer",
    "static",
    "math fraction",
    "math root",
    "subscript",
    "superscript",
    "description list",
    "description term",
    "description value",
    "footnote",
    "content deletion",
    "content insertion",
    "mark",
    "suggestion",
    "push button menu",
};

QString roleName(uint role) { return role < roleNames.size() ? QString::fromLatin1(roleNames[role]) : QString(); }

bool hasState(const QList<uint>& states, int state)
{
    const int word = state / 32;
    return word < states.size() && (states[word] & (1u << (state % 32))) != 0;
}

std::vector<ElementRef> readRefs(const QDBusArgument& argument)
{
    std::vector<ElementRef> refs;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString bus;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> bus >> path;
        argument.endStructure();
        refs.push_back({bus, path.path()});
    }
    argument.endArray();
    return refs;
}

std::optional<ElementRef> readRef(const QDBusArgument& argument)
{
    QString bus;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> bus >> path;
    argument.endStructure();
    if (bus.isEmpty() || path.path() == u"/org/a11y/atspi/null")
        return std::nullopt;
    return ElementRef{bus, path.path()};
}

/// The targets of the relations of kind `type` in a relation set.
std::vector<ElementRef> readRelation(const QDBusArgument& argument, uint type)
{
    std::vector<ElementRef> targets;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint kind = 0;
        argument.beginStructure();
        argument >> kind;
        std::vector<ElementRef> refs = readRefs(argument);
        argument.endStructure();
        if (kind == type)
            targets.insert(targets.end(), refs.begin(), refs.end());
    }
    argument.endArray();
    return targets;
}

bool isDocument(const std::optional<uint>& role) { return role && roleName(*role) == u"document web"; }

} // namespace

struct AtspiAccessibility::Bus {
    SerialQueue queue{QStringLiteral("app.tolva.Tolva.atspi")};
    std::optional<QDBusConnection> connection;
    /// The process of each app's bus name; names are never reused for another process.
    QHash<QString, int32_t> pids;
    /// The element last found focused in each process.
    QHash<int32_t, ElementRef> lastFocused;

    /// How long an app's answer is waited for now, and whether one of them did not come in time.
    int timeoutMs = AtspiAccessibility::readTimeoutMs;
    bool timedOut = false;

    /// The time-out of the calls of one entry point.
    class Waits {
    public:
        Waits(Bus& bus, int ms) : m_bus(bus), m_before(bus.timeoutMs)
        {
            bus.timeoutMs = ms;
            bus.timedOut = false;
        }
        ~Waits() { m_bus.timeoutMs = m_before; }
        Waits(const Waits&) = delete;
        Waits& operator=(const Waits&) = delete;

    private:
        Bus& m_bus;
        int m_before;
    };

    enum class Answer { ok, timeout, failed };
    struct Reply {
        Answer answer = Answer::failed;
        QList<QVariant> arguments;
        /// The name of the error the call was answered with, or of the time-out; empty when it succeeded.
        QString error;
    };

    /// Tells the toolkits that an assistive client runs: Qt shows its tree only then. The flag lives in the
    /// desktop's settings, where another program may turn it off again, so it is checked each time.
    bool ensureEnabled()
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return false;
        const auto status = [&](const char* method, const QList<QVariant>& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QString::fromLatin1(method));
            message.setArguments(arguments);
            return session.call(message, QDBus::Block, readTimeoutMs);
        };
        const QList<QVariant> name{QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")};
        const QDBusMessage now = status("Get", name);
        if (now.type() == QDBusMessage::ReplyMessage && !now.arguments().isEmpty() &&
            now.arguments().constFirst().value<QDBusVariant>().variant().toBool())
            return true;
        return status("Set", name + QList<QVariant>{QVariant::fromValue(QDBusVariant(true))}).type() ==
               QDBusMessage::ReplyMessage;
    }

    /// Asks the session bus for the accessibility bus.
    bool connect()
    {
        if (connection && connection->isConnected())
            return true;
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return false;
        ensureEnabled();
        QDBusMessage ask =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = session.call(ask, QDBus::Block, readTimeoutMs);
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return false;
        connection = QDBusConnection::connectToBus(address.arguments().constFirst().toString(),
                                                   QStringLiteral("tolva-accessibility"));
        return connection->isConnected();
    }

    Reply call(const QString& service, const QString& path, const char* interface, const char* method,
               const QList<QVariant>& arguments = {})
    {
        if (!connect())
            return {Answer::failed, {}, QDBusError::errorString(QDBusError::Disconnected)};
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, path, QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        const QDBusMessage reply = connection->call(message, QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {Answer::ok, reply.arguments(), {}};
        const QString error =
            reply.errorName().isEmpty() ? QDBusError::errorString(QDBusError::Failed) : reply.errorName();
        if (error == u"org.freedesktop.DBus.Error.NoReply" || error == u"org.freedesktop.DBus.Error.Timeout" ||
            error == u"org.freedesktop.DBus.Error.TimedOut") {
            timedOut = true;
            return {Answer::timeout, {}, error};
        }
        return {Answer::failed, {}, error};
    }

    Reply call(const ElementRef& element, const char* interface, const char* method,
               const QList<QVariant>& arguments = {})
    {
        return call(element.bus, element.path, interface, method, arguments);
    }

    std::optional<QVariant> property(const ElementRef& element, const char* interface, const char* name)
    {
        const Reply reply = call(element, "org.freedesktop.DBus.Properties", "Get",
                                 {QString::fromLatin1(interface), QString::fromLatin1(name)});
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return std::nullopt;
        return reply.arguments.constFirst().value<QDBusVariant>().variant();
    }

    /// Whether the element offers the interface; when that cannot be told, it is taken to.
    bool offers(const ElementRef& element, const char* interface)
    {
        const Reply reply = call(element, accessibleInterface, "GetInterfaces");
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return true;
        return qdbus_cast<QStringList>(reply.arguments.constFirst()).contains(QString::fromLatin1(interface));
    }

    /// Why a reading of the element's text that `reply` answered gave nothing: "none" when the element does not
    /// have the text interface, or answered without a value, else the error's name.
    QString whyNot(const ElementRef& element, const Reply& reply)
    {
        static const QSet<QString> unsupported{
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
            QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
            QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
        };
        if (reply.answer == Answer::ok || unsupported.contains(reply.error))
            return nothingToRead().value();
        // Some toolkits answer a question to an interface that the element lacks with a plain failure or a
        // complaint about the arguments.
        if (reply.answer == Answer::failed && !offers(element, textInterface))
            return nothingToRead().value();
        return readingFailed(reply.error).value();
    }

    /// A whole number of characters that the element's text tells, such as its length or its caret.
    FieldReading<qint64> textNumber(const ElementRef& element, const char* name)
    {
        const Reply reply = call(element, "org.freedesktop.DBus.Properties", "Get",
                                 {QString::fromLatin1(textInterface), QString::fromLatin1(name)});
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return tl::unexpected(whyNot(element, reply));
        bool ok = false;
        const qint64 n = reply.arguments.constFirst().value<QDBusVariant>().variant().toLongLong(&ok);
        if (!ok || n < 0)
            return nothingToRead();
        return n;
    }

    std::optional<QList<uint>> states(const ElementRef& element)
    {
        const Reply reply = call(element, accessibleInterface, "GetState");
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return std::nullopt;
        return qdbus_cast<QList<uint>>(reply.arguments.constFirst());
    }

    std::optional<uint> role(const ElementRef& element)
    {
        const Reply reply = call(element, accessibleInterface, "GetRole");
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return std::nullopt;
        return reply.arguments.constFirst().toUInt();
    }

    std::vector<ElementRef> children(const ElementRef& element)
    {
        const Reply reply = call(element, accessibleInterface, "GetChildren");
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return {};
        return readRefs(reply.arguments.constFirst().value<QDBusArgument>());
    }

    std::optional<ElementRef> parent(const ElementRef& element)
    {
        const auto value = property(element, accessibleInterface, "Parent");
        if (!value || !value->canConvert<QDBusArgument>())
            return std::nullopt;
        return readRef(value->value<QDBusArgument>());
    }

    std::optional<int32_t> pidOf(const QString& busName)
    {
        if (const auto it = pids.constFind(busName); it != pids.constEnd())
            return *it;
        const Reply reply = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID", {busName});
        if (reply.answer != Answer::ok || reply.arguments.isEmpty())
            return std::nullopt;
        const auto pid = static_cast<int32_t>(reply.arguments.constFirst().toUInt());
        pids.insert(busName, pid);
        return pid;
    }

    /// The app of process `pid` among those the registry knows.
    std::optional<ElementRef> application(int32_t pid)
    {
        for (const ElementRef& app : children({QString::fromLatin1(registry), QString::fromLatin1(rootPath)}))
            if (pidOf(app.bus) == pid)
                return app;
        return std::nullopt;
    }

    std::optional<ElementInfo> describe(const ElementRef& element)
    {
        const auto roleNumber = role(element);
        const auto stateSet = states(element);
        if (!roleNumber && !stateSet)
            return std::nullopt;
        ElementInfo info;
        info.ref = element;
        info.role = roleNumber ? roleName(*roleNumber) : QString();
        if (stateSet) {
            info.editable = hasState(*stateSet, stateEditable);
            info.focused = hasState(*stateSet, stateFocused);
        }
        info.insideWebDocument = enclosingDocument(element).has_value();
        return info;
    }

    /// The nearest web document above the element, the element itself not counted.
    std::optional<ElementRef> enclosingDocument(const ElementRef& element)
    {
        std::optional<ElementRef> current = parent(element);
        for (int step = 0; current && step < maxClimb && !timedOut; ++step) {
            const auto roleNumber = role(*current);
            if (!roleNumber)
                return std::nullopt;
            const QString name = roleName(*roleNumber);
            if (name == u"document web")
                return current;
            if (name == u"application" || name == u"frame" || name == u"window")
                return std::nullopt;
            current = parent(*current);
        }
        return std::nullopt;
    }

    /// The web document that the element's window shows: the window names the document of its tab in front as
    /// the one it embeds.
    std::optional<ElementRef> shownDocument(const ElementRef& element)
    {
        // The window is the outermost element below the application: a browser's find bar has a frame of its
        // own inside the browser's.
        std::optional<ElementRef> window;
        ElementRef current = element;
        for (int step = 0; step < maxClimb && !window; ++step) {
            const auto above = parent(current);
            const auto aboveRole = above ? role(*above) : std::nullopt;
            if (!aboveRole || timedOut)
                return std::nullopt;
            if (roleName(*aboveRole) == u"application")
                window = current;
            else
                current = *above;
        }
        if (!window)
            return std::nullopt;
        const Reply relations = call(*window, accessibleInterface, "GetRelationSet");
        if (relations.answer != Answer::ok || relations.arguments.isEmpty())
            return std::nullopt;
        for (const ElementRef& embedded :
             readRelation(relations.arguments.constFirst().value<QDBusArgument>(), relationEmbeds))
            if (isDocument(role(embedded)))
                return embedded;
        return std::nullopt;
    }

    /// The address of a web document; Firefox names it "DocURL", Chromium "URI".
    std::optional<QString> address(const ElementRef& document)
    {
        for (const QString& name : {QStringLiteral("DocURL"), QStringLiteral("URI")}) {
            const Reply reply = call(document, "org.a11y.atspi.Document", "GetAttributeValue", {name});
            if (reply.answer == Answer::timeout)
                return std::nullopt;
            if (reply.answer == Answer::ok && !reply.arguments.isEmpty() &&
                !reply.arguments.constFirst().toString().isEmpty())
                return reply.arguments.constFirst().toString();
        }
        return std::nullopt;
    }

    /// A focused element, and whether it is a web page or inside one.
    struct Focus {
        ElementRef element;
        bool inPage = false;
    };

    /// The focused element of the app.
    std::optional<ElementRef> focused(int32_t pid)
    {
        // The element found last time is asked first: while it keeps the focus, as it does from a take's stop to
        // its paste, that one question spares the walk over the tree. A page's element is never kept, since it
        // keeps its focused state while the browser's own bars have the keyboard.
        if (const auto last = lastFocused.constFind(pid); last != lastFocused.constEnd()) {
            if (const auto set = states(*last); set && hasState(*set, stateFocused))
                return *last;
            lastFocused.erase(last);
        }
        const auto found = search(pid);
        if (!found)
            return std::nullopt;
        if (!found->inPage)
            lastFocused.insert(pid, found->element);
        return found->element;
    }

    /// An element waiting to be looked at in the walk over a frame, and how deep below the frame it is.
    struct Waiting {
        ElementRef element;
        size_t depth = 0;
    };
    /// An element above the one in hand in that walk, and how many elements waited before its children did.
    struct Above {
        ElementRef element;
        size_t waited = 0;
    };

    /// The focused element of the app: in its active frame first, by a walk over the showing elements. A web
    /// page keeps the focused state on its own focused element while the browser's address bar, find bar or
    /// buttons have the keyboard, so an element outside the pages is the one whichever the walk meets first;
    /// a page's element counts only when nothing else in its frame has the focus.
    std::optional<Focus> search(int32_t pid)
    {
        const auto app = application(pid);
        if (!app)
            return std::nullopt;
        const double deadline = monotonicSeconds() + searchBudget;
        std::vector<ElementRef> frames = children(*app);
        std::stable_partition(frames.begin(), frames.end(), [&](const ElementRef& frame) {
            const auto set = states(frame);
            return set && hasState(*set, stateActive);
        });
        int visited = 0;
        for (const ElementRef& frame : frames) {
            std::optional<ElementRef> inPage;
            std::vector<Waiting> stack{{frame, 0}};
            std::vector<Above> above;
            while (!stack.empty()) {
                // An app that left a question unanswered is busy or hung: the rest would wait as long.
                if (timedOut)
                    return std::nullopt;
                if (++visited > maxVisited || monotonicSeconds() > deadline)
                    break;
                const Waiting next = stack.back();
                stack.pop_back();
                above.resize(next.depth);
                const auto set = states(next.element);
                if (!set)
                    continue;
                if (hasState(*set, stateFocused)) {
                    const auto outsidePage = waitingOutsidePage(next.element, above, stack.size());
                    if (!outsidePage)
                        return Focus{next.element, false};
                    if (!inPage)
                        inPage = next.element;
                    // What is left of that page is the page's own.
                    stack.resize(*outsidePage);
                    continue;
                }
                if (next.element != frame && !hasState(*set, stateShowing))
                    continue;
                const std::vector<ElementRef> below = children(next.element);
                above.push_back({next.element, stack.size()});
                for (auto it = below.rbegin(); it != below.rend(); ++it)
                    stack.push_back({*it, next.depth + 1});
            }
            if (timedOut)
                return std::nullopt;
            if (inPage)
                return Focus{*inPage, true};
            if (visited > maxVisited || monotonicSeconds() > deadline)
                return std::nullopt;
        }
        return std::nullopt;
    }

    /// When the element is a web page or inside one, within its frame: how many of the elements waiting in the
    /// walk lie outside the outermost such page. `above` holds the element's ancestors from the frame down;
    /// `waiting` elements wait now.
    std::optional<size_t> waitingOutsidePage(const ElementRef& element, const std::vector<Above>& above, size_t waiting)
    {
        std::optional<size_t> outside;
        if (isDocument(role(element)))
            outside = waiting;
        for (auto it = above.rbegin(); it != above.rend() && !timedOut; ++it) {
            const auto number = role(it->element);
            if (!number)
                continue;
            const QString name = roleName(*number);
            if (name == u"document web")
                outside = it->waited;
            else if (name == u"frame" || name == u"window" || name == u"application")
                break;
        }
        return outside;
    }

    WakeAnswer wake(int32_t pid)
    {
        if (!connect())
            return WakeAnswer::absent;
        ensureEnabled();
        const auto app = application(pid);
        if (!app)
            return WakeAnswer::absent;
        // Chromium fills its tree in once an assistive client asks the application and its frames these.
        const Reply first = call(*app, accessibleInterface, "GetAttributes");
        if (first.answer == Answer::timeout)
            return WakeAnswer::unanswered;
        (void)call(*app, accessibleInterface, "GetRelationSet");
        for (const ElementRef& frame : children(*app)) {
            (void)call(frame, accessibleInterface, "GetAttributes");
            (void)call(frame, accessibleInterface, "GetRelationSet");
        }
        return WakeAnswer::on;
    }
};

AtspiAccessibility::AtspiAccessibility() : m_bus(std::make_unique<Bus>()) {}

AtspiAccessibility::~AtspiAccessibility() { m_bus->queue.stop(); }

bool AtspiAccessibility::available()
{
    bool connected = false;
    m_bus->queue.sync([&] { connected = m_bus->connect() && m_bus->ensureEnabled(); });
    return connected;
}

std::optional<ElementInfo> AtspiAccessibility::focusedElement(int32_t pid)
{
    std::optional<ElementInfo> info;
    m_bus->queue.sync([&] {
        const Bus::Waits waits(*m_bus, focusTimeoutMs);
        if (const auto element = m_bus->focused(pid))
            info = m_bus->describe(*element);
    });
    return info;
}

std::optional<ElementInfo> AtspiAccessibility::describe(const ElementRef& element)
{
    std::optional<ElementInfo> info;
    m_bus->queue.sync([&] {
        const Bus::Waits waits(*m_bus, focusTimeoutMs);
        info = m_bus->describe(element);
    });
    return info;
}

std::optional<bool> AtspiAccessibility::hasFocus(const ElementRef& element)
{
    std::optional<bool> focused;
    m_bus->queue.sync([&] {
        const Bus::Waits waits(*m_bus, focusTimeoutMs);
        if (const auto set = m_bus->states(element))
            focused = hasState(*set, stateFocused);
    });
    return focused;
}

std::optional<QString> AtspiAccessibility::text(const ElementRef& element)
{
    std::optional<QString> text;
    m_bus->queue.sync([&] {
        const Bus::Reply reply = m_bus->call(element, "org.a11y.atspi.Text", "GetText", {0, -1});
        if (reply.answer == Bus::Answer::ok && !reply.arguments.isEmpty())
            text = reply.arguments.constFirst().toString();
    });
    return text;
}

std::optional<int> AtspiAccessibility::caret(const ElementRef& element)
{
    std::optional<int> caret;
    m_bus->queue.sync([&] {
        if (const auto value = m_bus->property(element, "org.a11y.atspi.Text", "CaretOffset"))
            caret = value->toInt();
    });
    return caret;
}

std::optional<QString> AtspiAccessibility::pageAddress(const ElementRef& element)
{
    std::optional<QString> address;
    m_bus->queue.sync([&] {
        Bus& bus = *m_bus;
        const Bus::Waits waits(bus, pageTimeoutMs);
        std::optional<ElementRef> document = bus.enclosingDocument(element);
        if (!document && !bus.timedOut && isDocument(bus.role(element)))
            document = element;
        if (document)
            address = bus.address(*document);
        // Outside a page (a browser's address or find bar), or in one without an address, the page that its
        // window shows decides.
        if (address || bus.timedOut)
            return;
        if (const auto shown = bus.shownDocument(element); shown && shown != document && !bus.timedOut)
            address = bus.address(*shown);
    });
    return address;
}

WakeAnswer AtspiAccessibility::wake(int32_t pid)
{
    WakeAnswer answer = WakeAnswer::absent;
    m_bus->queue.sync([&] { answer = m_bus->wake(pid); });
    return answer;
}

} // namespace tolva

namespace tolva {

std::vector<std::pair<QString, int32_t>> AtspiAccessibility::applications()
{
    std::vector<std::pair<QString, int32_t>> apps;
    m_bus->queue.sync([&] {
        for (const ElementRef& app : m_bus->children({QString::fromLatin1(registry), QString::fromLatin1(rootPath)}))
            apps.emplace_back(app.bus, m_bus->pidOf(app.bus).value_or(0));
    });
    return apps;
}

} // namespace tolva

namespace tolva {
namespace {

constexpr int maxChildrenAsked = 16;

/// Whether an element of this role is laid out as a block of its own, on lines apart from its neighbours.
bool isBlock(std::optional<uint> role)
{
    static const auto blocks = [] {
        QSet<QString> names;
        for (const char* name : {"paragraph", "heading", "section", "list", "list item", "block quote", "table",
                                 "table row", "form", "article", "header", "footer", "caption", "landmark", "panel",
                                 "footnote", "description list", "description term", "description value"})
            names.insert(QString::fromLatin1(name));
        return names;
    }();
    return role && blocks.contains(roleName(*role));
}

// The texts of elements as their apps answer on the bus, for writing them out.
class BusTexts : public atspi::TextElements {
public:
    using Bus = AtspiAccessibility::Bus;

    explicit BusTexts(Bus& bus) : m_bus(bus) {}

    Count count(const ElementRef& element) override
    {
        const FieldReading<qint64> count = m_bus.textNumber(element, "CharacterCount");
        if (count)
            return {Answer::ok, *count, {}};
        return {count.error() == nothingToRead().value() ? Answer::absent : Answer::failed, 0, count.error()};
    }

    FieldReading<QString> text(const ElementRef& element) override
    {
        const auto reply = m_bus.call(element, textInterface, "GetText", {0, -1});
        if (reply.answer != Bus::Answer::ok || reply.arguments.isEmpty())
            return tl::unexpected(m_bus.whyNot(element, reply));
        return reply.arguments.constFirst().toString();
    }

    std::optional<qint64> caret(const ElementRef& element) override
    {
        const FieldReading<qint64> offset = m_bus.textNumber(element, "CaretOffset");
        return offset ? std::optional(*offset) : std::nullopt;
    }

    std::vector<ElementRef> children(const ElementRef& element) override { return m_bus.children(element); }

    bool isBlock(const ElementRef& element) override { return tolva::isBlock(m_bus.role(element)); }

private:
    Bus& m_bus;
};

} // namespace

std::pair<ElementRef, QString> AtspiAccessibility::textSource(const ElementRef& focused)
{
    std::pair<ElementRef, QString> source{focused, QStringLiteral("none")};
    m_bus->queue.sync([&] {
        Bus& bus = *m_bus;
        BusTexts texts(bus);
        const auto answer = [&](const ElementRef& element) {
            QString ignored;
            return atspi::writtenOut(texts, element, 0, atspi::maxEmbeddedDepth, ignored, nullptr);
        };
        const auto hasText = [&](const ElementRef& element) { return answer(element) == atspi::TextAnswer::text; };
        const auto roleOf = [&](const ElementRef& element) {
            const auto number = bus.role(element);
            return number ? roleName(*number) : QString();
        };
        // A focused element whose text could not be read (a program that does not answer) is still the source:
        // asking its parents and children too would only wait longer on the same program.
        if (answer(focused) != atspi::TextAnswer::absent) {
            source = {focused, QStringLiteral("self")};
            return;
        }
        // A container inside an editor: the nearest editable ancestor that holds text.
        std::optional<ElementRef> current = bus.parent(focused);
        for (int step = 0; current && step < maxClimb; ++step) {
            const auto set = bus.states(*current);
            if (!set || !hasState(*set, stateEditable))
                break;
            if (hasText(*current)) {
                source = {*current, QStringLiteral("editable-ancestor:") + roleOf(*current)};
                return;
            }
            current = bus.parent(*current);
        }
        const std::vector<ElementRef> children = bus.children(focused);
        for (size_t i = 0; i < children.size() && i < static_cast<size_t>(maxChildrenAsked); ++i) {
            const auto set = bus.states(children[i]);
            if (!set)
                break;
            if (!hasState(*set, stateFocused))
                continue;
            if (hasText(children[i]))
                source = {children[i], QStringLiteral("focused-child:") + roleOf(children[i])};
            return;
        }
    });
    return source;
}

FieldText AtspiAccessibility::read(const ElementRef& element, qsizetype limit)
{
    FieldText field;
    m_bus->queue.sync([&] {
        QString text;
        std::optional<qsizetype> caret;
        BusTexts texts(*m_bus);
        QString why;
        const atspi::TextAnswer answer = atspi::writtenOut(texts, element, limit, 0, text, &caret, &why);
        if (answer == atspi::TextAnswer::failed) {
            field.kind = FieldText::Kind::failed;
            field.why = why;
        } else if (answer == atspi::TextAnswer::absent) {
            field.kind = FieldText::Kind::absent;
            field.why = why;
        } else if (text.size() > limit) {
            field.kind = FieldText::Kind::tooLong;
        } else {
            field.kind = FieldText::Kind::text;
            field.text = std::move(text);
            field.caret = caret;
        }
    });
    return field;
}

FieldReading<qsizetype> AtspiAccessibility::characters(const ElementRef& element)
{
    FieldReading<qsizetype> count = nothingToRead();
    m_bus->queue.sync([&] { count = m_bus->textNumber(element, "CharacterCount"); });
    return count;
}

FieldReading<qsizetype> AtspiAccessibility::caretCharacter(const ElementRef& element)
{
    FieldReading<qsizetype> caret = nothingToRead();
    m_bus->queue.sync([&] { caret = m_bus->textNumber(element, "CaretOffset"); });
    return caret;
}

std::optional<qsizetype> AtspiAccessibility::selectedCharacters(const ElementRef& element)
{
    std::optional<qsizetype> length;
    m_bus->queue.sync([&] {
        const Bus::Reply count = m_bus->call(element, "org.a11y.atspi.Text", "GetNSelections", {});
        if (count.answer != Bus::Answer::ok || count.arguments.isEmpty())
            return;
        if (count.arguments.constFirst().toInt() < 1) {
            length = 0;
            return;
        }
        const Bus::Reply first = m_bus->call(element, "org.a11y.atspi.Text", "GetSelection", {0});
        if (first.answer != Bus::Answer::ok || first.arguments.size() < 2)
            return;
        const qint64 start = first.arguments.at(0).toLongLong(), end = first.arguments.at(1).toLongLong();
        length = start >= 0 && end >= 0 ? std::abs(end - start) : 0;
    });
    return length;
}

FieldReading<QString> AtspiAccessibility::stretch(const ElementRef& element, qsizetype start, qsizetype length)
{
    if (start < 0 || length < 0 || start > std::numeric_limits<int>::max() - length)
        return nothingToRead();
    FieldReading<QString> text = nothingToRead();
    m_bus->queue.sync([&] {
        const Bus::Reply reply =
            m_bus->call(element, textInterface, "GetText", {static_cast<int>(start), static_cast<int>(start + length)});
        if (reply.answer != Bus::Answer::ok || reply.arguments.isEmpty())
            text = tl::unexpected(m_bus->whyNot(element, reply));
        else
            // One unit per character, as the offsets count them.
            text = Text::oneUnitPerCodePoint(reply.arguments.constFirst().toString());
    });
    return text;
}

} // namespace tolva
