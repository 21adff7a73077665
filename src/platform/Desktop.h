#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tolva {

/// The window that has the keyboard focus, and the app it belongs to.
struct FrontWindow {
    /// The window system's number of the top-level window.
    uint64_t window = 0;
    /// The process that owns it; 0 when the window does not say.
    int32_t pid = 0;
    /// The class of its WM_CLASS ("Mousepad", "firefox"): the app's identity.
    QString wmClass;
    /// The instance of its WM_CLASS ("mousepad", "Navigator").
    QString wmInstance;
    /// The app's name as the person knows it.
    QString appName;

    friend bool operator==(const FrontWindow&, const FrontWindow&) = default;
};

/// The app a text goes to: its name, its identity and, for a browser, the host of the page in front.
/// Here the identity ("bundle") is the class of the window's WM_CLASS ("Mousepad", "firefox"); the shaping's
/// tables of app kinds also hold the identities the same programs have on other systems.
class AppTarget {
public:
    AppTarget(QString name, QString bundle, std::optional<QString> host)
        : m_name(std::move(name)), m_bundle(std::move(bundle)), m_host(host ? normalised(*host) : std::nullopt)
    {
    }

    /// The target of the window in front, without a host; nothing when it has neither a name nor an identity.
    [[nodiscard]] static std::optional<AppTarget> of(const FrontWindow& window)
    {
        if (window.appName.isEmpty() && window.wmClass.isEmpty())
            return std::nullopt;
        return AppTarget(window.appName, window.wmClass, std::nullopt);
    }
    /// Trimmed, lower-cased, without trailing dots and one leading "www."; nothing when empty.
    [[nodiscard]] static std::optional<QString> normalised(const QString& host)
    {
        QString text = host.trimmed().toLower();
        while (text.endsWith(u'.'))
            text.chop(1);
        if (text.startsWith(u"www."))
            text.remove(0, 4);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QString& bundle() const { return m_bundle; }
    [[nodiscard]] const std::optional<QString>& host() const { return m_host; }

    friend bool operator==(const AppTarget&, const AppTarget&) = default;

private:
    QString m_name;
    QString m_bundle;
    std::optional<QString> m_host;
};

/// The desktop's windows as far as inserting text needs them: which app is in front, and which came to the front
/// since a moment. Every call answers within a short time-out, also when the window manager hangs.
class Desktop {
public:
    virtual ~Desktop() = default;

    /// Whether the display can be reached at all.
    [[nodiscard]] virtual bool available() = 0;
    /// The window in front now; nothing when no window has the focus.
    [[nodiscard]] virtual std::optional<FrontWindow> frontWindow() = 0;

    /// A count that grows each time another window comes to the front.
    [[nodiscard]] virtual uint64_t activations() = 0;
    /// Whether a window of a process other than `pid` came to the front after `activations()` gave `since`.
    [[nodiscard]] virtual bool otherAppActivatedSince(uint64_t since, int32_t pid) = 0;

    /// Asks the window manager to bring `window` (a `FrontWindow::window`) to the front with the keyboard.
    virtual void activate(uint64_t window) { (void)window; }

    /// Called on a thread of the desktop's own each time a window comes to the front; empty stops the calls.
    virtual void setActivationHandler(std::function<void(const FrontWindow&)> handler) = 0;
};

} // namespace tolva
