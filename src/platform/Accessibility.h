#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tolva {

/// One element of an app's accessibility tree, by the app's address on the accessibility bus and the element's
/// path there. Two references are the same element when both parts are equal.
struct ElementRef {
    QString bus;
    QString path;
    [[nodiscard]] bool isValid() const { return !bus.isEmpty() && !path.isEmpty(); }
    friend bool operator==(const ElementRef&, const ElementRef&) = default;
};

/// What the accessibility service says about an element.
struct ElementInfo {
    ElementRef ref;
    /// The role's name ("entry", "password text", "terminal", "document web"); empty when unread.
    QString role;
    bool editable = false;
    bool focused = false;
    /// A web document is among the element's ancestors (the element itself not counted).
    bool insideWebDocument = false;
};

/// How an app answered the request to switch its accessibility tree on.
enum class WakeAnswer {
    /// It answered.
    on,
    /// It did not answer in time.
    unanswered,
    /// It is not on the accessibility bus, or the bus is not there.
    absent,
};

/// The accessibility trees of the other apps: the focused element, its role, states, text and caret, and the
/// wake-up of trees that some apps only fill in when asked. Every call is bounded by a time-out, so that an app
/// that hangs costs only that; a call that runs out or fails gives nothing, never an error to act upon.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    /// Whether the accessibility bus can be reached. Pasting never depends on it.
    [[nodiscard]] virtual bool available() = 0;
    /// The element that has the keyboard focus in the app of process `pid`; nothing when it cannot be told.
    [[nodiscard]] virtual std::optional<ElementInfo> focusedElement(int32_t pid) = 0;
    /// The element as it is now: role and states; nothing when it is gone or does not answer.
    [[nodiscard]] virtual std::optional<ElementInfo> describe(const ElementRef& element) = 0;
    /// Whether the element has the keyboard focus now; nothing when it is gone or does not answer. Cheaper than
    /// `describe`, which also looks for a web page above the element.
    [[nodiscard]] virtual std::optional<bool> hasFocus(const ElementRef& element)
    {
        const auto info = describe(element);
        return info ? std::optional<bool>(info->focused) : std::nullopt;
    }
    /// The element's whole text.
    [[nodiscard]] virtual std::optional<QString> text(const ElementRef& element) = 0;
    /// The caret's offset in the element's text, in code points.
    [[nodiscard]] virtual std::optional<int> caret(const ElementRef& element) = 0;
    /// The address of the web page that holds the element, when it is inside one; outside a page (a browser's
    /// address or find bar), of the page that its window shows.
    [[nodiscard]] virtual std::optional<QString> pageAddress(const ElementRef& element) = 0;
    /// Asks the app of process `pid` to switch its accessibility tree on.
    [[nodiscard]] virtual WakeAnswer wake(int32_t pid) = 0;
};

} // namespace tolva
