#include "linux/atspi/AtspiAccessibility.h"

#include "linux/atspi/WrittenText.h"

#include "base/Clock.h"
#include "base/SerialQueue.h"
#include "base/Text.h"

#include <QDBusArgument>
#include <QDBusConnection>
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
constexpr const char* registry = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr int maxVisited = 5000;
constexpr int maxClimb = 100;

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

} // namespace

struct AtspiAccessibility::Bus {
    SerialQueue queue{QStringLiteral("app.tolva.Tolva.atspi")};
    std::optional<QDBusConnection> connection;
    /// The process of each app's bus name; names are never reused for another process.
    QHash<QString, int32_t> pids;
    /// The element last found focused in each process.
    QHash<int32_t, ElementRef> lastFocused;

    enum class Answer { ok, timeout, failed };
    struct Reply {
        Answer answer = Answer::failed;
        QList<QVariant> arguments;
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
            return session.call(message, QDBus::Block, callTimeoutMs);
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
        const QDBusMessage address = session.call(ask, QDBus::Block, callTimeoutMs);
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
            return {};
        QDBusMessage message =
            QDBusMessage::createMethodCall(service, path, QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        const QDBusMessage reply = connection->call(message, QDBus::Block, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {Answer::ok, reply.arguments()};
        const QString error = reply.errorName();
        if (error == u"org.freedesktop.DBus.Error.NoReply" || error == u"org.freedesktop.DBus.Error.Timeout" ||
            error == u"org.freedesktop.DBus.Error.TimedOut")
            return {Answer::timeout, {}};
        return {};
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
        for (int step = 0; current && step < maxClimb; ++step) {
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

    /// The focused element of the app.
    std::optional<ElementRef> focused(int32_t pid)
    {
        // The element found last time is asked first: while it keeps the focus, as it does from a take's stop to
        // its paste, that one question spares the walk over the tree.
        if (const auto last = lastFocused.constFind(pid); last != lastFocused.constEnd()) {
            if (const auto set = states(*last); set && hasState(*set, stateFocused))
                return *last;
            lastFocused.erase(last);
        }
        const auto found = search(pid);
        if (found)
            lastFocused.insert(pid, *found);
        return found;
    }

    /// The focused element of the app: in its active frame first, by a walk over the showing elements.
    std::optional<ElementRef> search(int32_t pid)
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
            std::vector<ElementRef> stack{frame};
            while (!stack.empty()) {
                if (++visited > maxVisited || monotonicSeconds() > deadline)
                    return std::nullopt;
                const ElementRef element = stack.back();
                stack.pop_back();
                const auto set = states(element);
                if (!set)
                    continue;
                if (hasState(*set, stateFocused))
                    return element;
                if (element != frame && !hasState(*set, stateShowing))
                    continue;
                std::vector<ElementRef> below = children(element);
                stack.insert(stack.end(), below.rbegin(), below.rend());
            }
        }
        return std::nullopt;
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
        if (const auto element = m_bus->focused(pid))
            info = m_bus->describe(*element);
    });
    return info;
}

std::optional<ElementInfo> AtspiAccessibility::describe(const ElementRef& element)
{
    std::optional<ElementInfo> info;
    m_bus->queue.sync([&] { info = m_bus->describe(element); });
    return info;
}

std::optional<bool> AtspiAccessibility::hasFocus(const ElementRef& element)
{
    std::optional<bool> focused;
    m_bus->queue.sync([&] {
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
        std::optional<ElementRef> document = m_bus->enclosingDocument(element);
        if (!document) {
            const auto roleNumber = m_bus->role(element);
            if (roleNumber && roleName(*roleNumber) == u"document web")
                document = element;
        }
        if (!document)
            return;
        // Firefox names the address "DocURL", Chromium "URI".
        for (const QString& name : {QStringLiteral("DocURL"), QStringLiteral("URI")}) {
            const Bus::Reply reply = m_bus->call(*document, "org.a11y.atspi.Document", "GetAttributeValue", {name});
            if (reply.answer == Bus::Answer::timeout)
                return;
            if (reply.answer == Bus::Answer::ok && !reply.arguments.isEmpty() &&
                !reply.arguments.constFirst().toString().isEmpty()) {
                address = reply.arguments.constFirst().toString();
                return;
            }
        }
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
        const auto reply = m_bus.call(element, "org.freedesktop.DBus.Properties", "Get",
                                      {QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")});
        if (reply.answer == Bus::Answer::timeout)
            return {Answer::failed, 0};
        if (reply.answer != Bus::Answer::ok || reply.arguments.isEmpty())
            return {Answer::absent, 0};
        return {Answer::ok, reply.arguments.constFirst().value<QDBusVariant>().variant().toLongLong()};
    }

    std::optional<QString> text(const ElementRef& element) override
    {
        const auto reply = m_bus.call(element, "org.a11y.atspi.Text", "GetText", {0, -1});
        if (reply.answer != Bus::Answer::ok || reply.arguments.isEmpty())
            return std::nullopt;
        return reply.arguments.constFirst().toString();
    }

    std::optional<qint64> caret(const ElementRef& element) override
    {
        const auto offset = m_bus.property(element, "org.a11y.atspi.Text", "CaretOffset");
        if (!offset)
            return std::nullopt;
        return offset->toInt();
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
        const auto hasText = [&](const ElementRef& element) {
            QString ignored;
            return atspi::writtenOut(texts, element, 0, atspi::maxEmbeddedDepth, ignored, nullptr) ==
                   atspi::TextAnswer::text;
        };
        const auto roleOf = [&](const ElementRef& element) {
            const auto number = bus.role(element);
            return number ? roleName(*number) : QString();
        };
        if (hasText(focused)) {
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
        const atspi::TextAnswer answer = atspi::writtenOut(texts, element, limit, 0, text, &caret);
        if (answer == atspi::TextAnswer::failed) {
            field.kind = FieldText::Kind::failed;
        } else if (answer == atspi::TextAnswer::absent) {
            field.kind = FieldText::Kind::absent;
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

// A whole number of characters that the element's text tells, such as its length or its caret.
static std::optional<qsizetype> characterNumber(AtspiAccessibility::Bus& bus, const ElementRef& element,
                                                const char* name)
{
    std::optional<qsizetype> number;
    bus.queue.sync([&] {
        bool ok = false;
        const auto value = bus.property(element, "org.a11y.atspi.Text", name);
        if (const qint64 n = value ? value->toLongLong(&ok) : -1; ok && n >= 0)
            number = n;
    });
    return number;
}

std::optional<qsizetype> AtspiAccessibility::characters(const ElementRef& element)
{
    return characterNumber(*m_bus, element, "CharacterCount");
}

std::optional<qsizetype> AtspiAccessibility::caretCharacter(const ElementRef& element)
{
    return characterNumber(*m_bus, element, "CaretOffset");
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

std::optional<QString> AtspiAccessibility::stretch(const ElementRef& element, qsizetype start, qsizetype length)
{
    if (start < 0 || length < 0 || start > std::numeric_limits<int>::max() - length)
        return std::nullopt;
    std::optional<QString> text;
    m_bus->queue.sync([&] {
        const Bus::Reply reply = m_bus->call(element, "org.a11y.atspi.Text", "GetText",
                                             {static_cast<int>(start), static_cast<int>(start + length)});
        if (reply.answer != Bus::Answer::ok || reply.arguments.isEmpty())
            return;
        // One unit per character, as the offsets count them.
        QString units;
        for (const char32_t c : reply.arguments.constFirst().toString().toUcs4())
            units += c > 0xFFFF ? QChar(QChar::ReplacementCharacter) : QChar(static_cast<char16_t>(c));
        text = std::move(units);
    });
    return text;
}

} // namespace tolva
