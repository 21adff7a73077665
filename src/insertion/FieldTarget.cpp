/*
 * Reads which app, window and element have the focus, and turns that into a snapshot a later paste
 * can be checked against. probe does the raw reading; snapshot first makes sure the services are
 * there, then adds the app, the page host and a watch for other apps coming forward. Insert calls
 * probe again later and compares its pid, window token and element with the snapshot. Nothing here
 * keeps state between calls but the browser list, which is built once.
 */
#include "insertion/FieldTarget.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "insertion/TreeWake.h"
#include "platform/Keystrokes.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

namespace tolva {
namespace {

int32_t ownPid() { return static_cast<int32_t>(QCoreApplication::applicationPid()); }

// With no element this says no, so an unreadable focus is not reported as a password field.
bool isPassword(const std::optional<ElementInfo>& element)
{
    return element && element->role == QLatin1String(InsertMethod::passwordRole);
}

QString bundleOf(const FrontWindow& window) { return window.wmClass.isEmpty() ? QStringLiteral("?") : window.wmClass; }

// `start` must come from monotonicSeconds. Every way out of snapshot calls this, so refusals are
// timed as well.
void logResolve(double start)
{
    Log::write(QStringLiteral("dictation: target-resolve %1ms")
                   .arg(QString::number((monotonicSeconds() - start) * 1000.0, 'f', 0)));
}

// Only the host leaves this function; path and query are dropped. A page without a host, such as
// about:blank, gives nothing.
std::optional<QString> hostOf(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

// Entries are lowercased here and the identity in isBrowser, so case never decides a match; a new
// entry can be written in its usual case.
const QSet<QString>& browsers()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* id :
             {"com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.dev", "com.google.Chrome.canary",
              "org.chromium.Chromium", "com.apple.Safari", "com.apple.SafariTechnologyPreview",
              "company.thebrowser.Browser", "company.thebrowser.dia", "com.brave.Browser", "com.microsoft.edgemac",
              "com.vivaldi.Vivaldi", "com.operasoftware.Opera",
              // X11 window classes.
              "Google-chrome", "Google-chrome-beta", "Google-chrome-unstable", "Chromium", "Chromium-browser",
              "firefox", "firefox-esr", "Navigator", "Brave-browser", "Microsoft-edge", "Vivaldi-stable", "Opera",
              "librewolf", "epiphany"})
            s.insert(QString::fromUtf8(id).toLower());
        return s;
    }();
    return set;
}

} // namespace

// The activation count read here is the baseline, so a watch belongs where the snapshot is made
// and not where it is later compared.
AppWatch::AppWatch(Desktop* desktop, int32_t pid)
    : m_desktop(desktop), m_pid(pid), m_since(desktop ? desktop->activations() : 0)
{
}

bool AppWatch::appChanged() const
{
    // A default-made watch has no desktop and reports no change.
    if (!m_desktop || m_pid == 0)
        return false;
    return m_desktop->otherAppActivatedSince(m_since, m_pid);
}

// The pointers are tested before they are used, so services left null simply give false.
bool FieldTarget::isTrusted(const InsertionServices& services)
{
    return services.keystrokes && services.desktop && services.keystrokes->available() && services.desktop->available();
}

// Needs a non-null desktop: snapshot makes sure of it through isTrusted, other callers must do so
// themselves. A missing accessibility service only leaves the element unknown.
FieldTarget::Probe FieldTarget::probe(const InsertionServices& services)
{
    Probe probe;
    probe.front = services.desktop->frontWindow();
    if (probe.front && probe.front->pid > 0 && services.accessibility)
        probe.element = services.accessibility->focusedElement(probe.front->pid);
    // A password prompt known by its window class counts as secure even when no focused element
    // could be read.
    probe.isSecure = isPassword(probe.element) ||
                     (probe.front && InsertMethod::isPasswordPrompt(probe.front->wmClass, probe.front->wmInstance));
    return probe;
}

FieldTarget::Snapshot FieldTarget::snapshot(const InsertionServices& services)
{
    const double start = monotonicSeconds();
    // Has to come before probe, which uses the desktop without a test.
    if (!isTrusted(services)) {
        logResolve(start);
        return PasteRefusal::untrusted;
    }
    const Probe now = probe(services);
    if (!now.front) {
        logResolve(start);
        return PasteRefusal::noFrontmost;
    }
    const FrontWindow& front = *now.front;
    // The log tells whether window and element were found, and the role, but not the field's
    // contents or the window's title.
    Log::write(QStringLiteral("dictation: focus bundle=%1 window=%2 element=%3 role=%4")
                   .arg(bundleOf(front), front.window ? QStringLiteral("x") : QStringLiteral("none"),
                        now.element ? QStringLiteral("known") : QStringLiteral("none"),
                        now.element && !now.element->role.isEmpty() ? now.element->role : QStringLiteral("n/a")));
    // Stops before the wake and the watch are set up, as Tolva does not paste into its own
    // windows.
    if (front.pid == ownPid()) {
        logResolve(start);
        return PasteRefusal::self;
    }

    FieldTarget target;
    target.pid = front.pid;
    target.window = front.window;
    target.wmClass = front.wmClass;
    target.element = now.element;
    target.isSecure = now.isSecure;
    target.app = appOf(services, front, now.element);
    // Logs only whether a host was read, not which one.
    if (target.app && isBrowser(target.app->bundle()))
        Log::write(QStringLiteral("dictation: web page host=%1")
                       .arg(target.app->host() ? QStringLiteral("read") : QStringLiteral("none")));
    // Asked at the snapshot so that the tree has the time until the paste to settle; runGuarded
    // looks at the outcome through settled and settleLeft.
    if (services.wake)
        services.wake->prepare(front);
    target.watch = AppWatch(services.desktop, front.pid);
    logResolve(start);
    return target;
}

// An app that is no browser is returned as it is, without asking the accessibility service for an
// address. A browser whose element or address is unknown still gives a target, only without a
// host.
std::optional<AppTarget> FieldTarget::appOf(const InsertionServices& services, const FrontWindow& front,
                                            const std::optional<ElementInfo>& element)
{
    std::optional<AppTarget> app = AppTarget::of(front);
    if (!app || !isBrowser(app->bundle()))
        return app;
    std::optional<QString> host;
    if (element && services.accessibility)
        if (const auto address = services.accessibility->pageAddress(element->ref))
            host = hostOf(*address);
    return AppTarget(app->name(), app->bundle(), host);
}

std::optional<AppTarget> FieldTarget::frontApp(const InsertionServices& services)
{
    const Probe now = probe(services);
    if (!now.front)
        return std::nullopt;
    return appOf(services, *now.front, now.element);
}

bool FieldTarget::isBrowser(QStringView bundle) { return browsers().contains(bundle.toString().toLower()); }

// No element gives unknown, which is kept apart from an element that was read and is not text.
InsertMethod::InputKind FieldTarget::inputKind(const std::optional<ElementInfo>& element)
{
    if (!element) {
        Log::write(QStringLiteral("dictation: input kind=unknown element=none"));
        return InsertMethod::InputKind::unknown;
    }
    const InsertMethod::InputKind kind =
        InsertMethod::inputKind({element->role, element->editable, element->insideWebDocument});
    // web is also true when the element is the web document itself, which insideWebDocument alone
    // need not say.
    Log::write(QStringLiteral("dictation: input kind=%1 role=%2 editable=%3 web=%4")
                   .arg(InsertMethod::name(kind), element->role.isEmpty() ? QStringLiteral("missing") : element->role,
                        element->editable ? QStringLiteral("true") : QStringLiteral("false"),
                        element->insideWebDocument || element->role == QLatin1String(InsertMethod::webDocumentRole)
                            ? QStringLiteral("true")
                            : QStringLiteral("false")));
    return kind;
}

// Window 0 stands for unread, so it becomes no token at all instead of a number that could equal
// another unread window's.
std::optional<uint64_t> FieldTarget::keyWindowToken() const
{
    if (window == 0)
        return std::nullopt;
    return window;
}

// Treats window 0 as keyWindowToken does, so that facts compares like with like.
std::optional<uint64_t> FieldTarget::windowToken(const Probe& probe)
{
    if (!probe.front || probe.front->window == 0)
        return std::nullopt;
    return probe.front->window;
}

} // namespace tolva
