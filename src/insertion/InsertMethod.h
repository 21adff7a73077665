#pragma once

#include "platform/PasteOutcome.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace tolva {

/// The pure rules that decide whether a capture's text may be pasted into the focused field or must be offered
/// for copying, and why. They are asked at stop (the dry run) and several times during a paste; nothing here
/// touches the system.
namespace InsertMethod {

/// What the focused element is.
enum class InputKind { text, notText, page, unknown };
[[nodiscard]] QString name(InputKind kind);

/// How a stopping capture lands.
enum class StopRoute { paste, pause };

/// The verdict: paste, or offer a copy for a reason that goes into the log and to the controller.
class Decision {
public:
    [[nodiscard]] static Decision paste() { return Decision(std::nullopt); }
    [[nodiscard]] static Decision copy(PasteRefusal refusal) { return Decision(refusal); }

    [[nodiscard]] bool isPaste() const { return !m_refusal; }
    [[nodiscard]] const std::optional<PasteRefusal>& refusal() const { return m_refusal; }
    /// The copy reason's name; "paste" for a paste.
    [[nodiscard]] QString reason() const { return m_refusal ? rawValue(*m_refusal) : QStringLiteral("paste"); }

    friend bool operator==(const Decision&, const Decision&) = default;

private:
    explicit Decision(std::optional<PasteRefusal> refusal) : m_refusal(refusal) {}
    std::optional<PasteRefusal> m_refusal;
};

/// What is known of the focus at the snapshot and now. The caller fills every field.
struct Facts {
    int32_t ownPid = 0;
    /// The front app at the snapshot and now; -1 when there is none now.
    int32_t keyPid = 0;
    int32_t nowPid = -1;
    /// Window tokens: the front window at the snapshot and now; nothing when it could not be read.
    std::optional<uint64_t> keyWindow;
    std::optional<uint64_t> nowWindow;
    /// Another app became active after the snapshot.
    bool appChanged = false;
    /// Secure keyboard input was on at the snapshot, or is on now.
    bool secureDown = false;
    bool secureNow = false;
    /// The focused element is, or was at the snapshot, a password field.
    bool knownSecureField = false;
    bool originalElementKnown = false;
    bool currentElementKnown = false;
    /// Both elements are known and are the same one.
    bool elementsEqual = false;
    /// The person's keys were released in time.
    bool modifiersUp = true;
    /// The clipboard's contents could be saved.
    bool clipboardSnapshotOK = true;
    InputKind input = InputKind::unknown;
    /// The app's accessibility tree has had time to settle after it was woken.
    bool wakeSettled = true;
};

/// The first rule that matches: our own app, secure input, a password field, another app, no window, another
/// window, another element, a page or a non-text element once its tree has settled, keys still down, a clipboard
/// that could not be saved; otherwise paste. An element known on one side only does not block the paste.
[[nodiscard]] Decision decide(const Facts& facts);

/// What the accessibility service tells about the focused element.
struct ElementTraits {
    /// The role's name as the accessibility service gives it ("entry", "push button"); empty when unread.
    QString role;
    /// The element has the editable state.
    bool editable = false;
    /// A web document is among its ancestors.
    bool insideWebDocument = false;
};

/// Roles that are text whatever their states: a terminal takes pasted text without being editable.
[[nodiscard]] const QStringList& textRoles();
/// The web document itself: a page when it is not editable.
inline constexpr const char* webDocumentRole = "document web";
/// A password field: nothing is ever pasted into it.
inline constexpr const char* passwordRole = "password text";
/// A window that asks for a password or a passphrase (pinentry, a polkit agent, ssh-askpass, the keyring's
/// prompter), known by its WM_CLASS class or instance: nothing is pasted into it, whether or not it shows an
/// accessibility tree.
[[nodiscard]] bool isPasswordPrompt(const QString& wmClass, const QString& wmInstance);
/// Controls, menus and the desktop window: never text.
[[nodiscard]] const QStringList& nativeControlRoles();

/// An editable element or a terminal is text; a web document that is not editable is a page, and its other
/// descendants are not text; controls, menus and the desktop are not text; the rest is unknown. Having the text
/// interface proves nothing, since labels have it too.
[[nodiscard]] InputKind inputKind(const ElementTraits& element);

/// A paste decision lands the capture by pasting; any copy pauses it.
[[nodiscard]] StopRoute stopRoute(const Decision& decision);

/// The take's ink stills go only into a text field.
[[nodiscard]] bool inkMayPaste(InputKind kind);

/// What to do with the next ink still after the words were pasted.
struct InkStep {
    enum class Action { paste, skip, done };
    Action action = Action::done;
    QString reason;
    [[nodiscard]] static InkStep paste() { return {Action::paste, {}}; }
    [[nodiscard]] static InkStep done() { return {Action::done, {}}; }
    [[nodiscard]] static InkStep skip(QString reason) { return {Action::skip, std::move(reason)}; }
    friend bool operator==(const InkStep&, const InkStep&) = default;
};
/// Seconds after the words within which the stills may still follow.
inline constexpr double inkWindow = 4.0;
[[nodiscard]] InkStep inkStep(int remaining, double since, bool targetHeld, double window = inkWindow);

} // namespace InsertMethod
} // namespace tolva
