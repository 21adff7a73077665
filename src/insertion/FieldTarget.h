#pragma once

#include "insertion/InsertMethod.h"
#include "platform/Accessibility.h"
#include "platform/Desktop.h"
#include "platform/PasteOutcome.h"
#include "platform/Platform.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace tolva {

class Clipboard;
class Keystrokes;
class TreeWake;

/// The services that reading the focus and pasting use.
struct InsertionServices {
    Desktop* desktop = nullptr;
    Accessibility* accessibility = nullptr;
    Clipboard* clipboard = nullptr;
    Keystrokes* keystrokes = nullptr;
    TreeWake* wake = nullptr;

    /// The platform's services, with the wake records of the running app.
    [[nodiscard]] static InsertionServices of(const Platform& platform, TreeWake* wake)
    {
        return {platform.desktop, platform.accessibility, platform.clipboard, platform.keystrokes, wake};
    }
};

/// Whether another app came to the front after a snapshot.
class AppWatch {
public:
    AppWatch() = default;
    AppWatch(Desktop* desktop, int32_t pid);
    /// Another app became active since the watch began; never for pid 0 or the watched app itself.
    [[nodiscard]] bool appChanged() const;

private:
    Desktop* m_desktop = nullptr;
    int32_t m_pid = 0;
    uint64_t m_since = 0;
};

/// Where a capture's words would go: the app and window in front and the element with the keyboard focus, read
/// once at stop. The paste looks at the focus again and compares what it sees with this.
struct FieldTarget {
    int32_t pid = 0;
    /// The window in front at the snapshot; 0 when it could not be read.
    uint64_t window = 0;
    QString wmClass;
    /// The focused element, when the app shows one over the accessibility bus.
    std::optional<ElementInfo> element;
    /// The focused element is a password field.
    bool isSecure = false;
    /// Secure keyboard input was on (never on X11; the rules keep the fact).
    bool secureDown = false;
    AppWatch watch;
    std::optional<AppTarget> app;

    /// The focus now: the window in front and its focused element.
    struct Probe {
        std::optional<FrontWindow> front;
        std::optional<ElementInfo> element;
        bool isSecure = false;
        [[nodiscard]] int32_t pid() const { return front ? front->pid : -1; }
    };

    /// A snapshot, or why there is none: untrusted, no window in front, or our own.
    using Snapshot = std::variant<FieldTarget, PasteRefusal>;

    /// Whether Tolva may paste into other apps: keys can be posted and the display reached. The accessibility
    /// bus is not needed.
    [[nodiscard]] static bool isTrusted(const InsertionServices& services);
    /// The snapshot at stop. Any thread. It also asks the app's tree to wake.
    [[nodiscard]] static Snapshot snapshot(const InsertionServices& services);
    /// The window in front and its focused element now.
    [[nodiscard]] static Probe probe(const InsertionServices& services);
    /// The app in front with the host of its page when it is a browser: what shaping asks while the person talks.
    [[nodiscard]] static std::optional<AppTarget> frontApp(const InsertionServices& services);
    /// The app of a window, with the host of the page that holds `element` when it is a browser.
    [[nodiscard]] static std::optional<AppTarget> appOf(const InsertionServices& services, const FrontWindow& front,
                                                        const std::optional<ElementInfo>& element);
    /// Whether the identity is a web browser's, whose page host the target then carries.
    [[nodiscard]] static bool isBrowser(QStringView bundle);
    /// The kind of the element, logged.
    [[nodiscard]] static InsertMethod::InputKind inputKind(const std::optional<ElementInfo>& element);

    /// The window token of the snapshot, and of the window in front now.
    [[nodiscard]] std::optional<uint64_t> keyWindowToken() const;
    [[nodiscard]] static std::optional<uint64_t> windowToken(const Probe& probe);
};

} // namespace tolva
