#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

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
