#pragma once

#include <QString>

#include <optional>

namespace tolva {

/// What became of a paste: the words went out, they are offered for copying instead, or there was nothing to paste.
enum class PasteOutcome { sent, offerCopy, empty };

[[nodiscard]] inline QString rawValue(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::sent: return QStringLiteral("sent");
    case PasteOutcome::offerCopy: return QStringLiteral("offerCopy");
    case PasteOutcome::empty: break;
    }
    return QStringLiteral("empty");
}

/// Why a take's words were not pasted: there was no field, the guard refused, or the paste itself failed. The
/// log, the take lines and the tests know each by its hyphenated name.
enum class PasteRefusal {
    // No field to paste into.
    untrusted,   ///< keys cannot be posted, or the display is out of reach
    noFrontmost, ///< no window has the focus
    self,        ///< the focus is Tolva's own
    noTarget,    ///< no field was handed to the paste
    noFieldRead, ///< the reading at the stop never came
    empty,       ///< there is nothing to paste
    // The guard's rules.
    secureInput,
    secureField,
    focusAppChanged,
    windowUnavailable,
    focusWindowChanged,
    focusElementChanged,
    noInputPage,
    noInput,
    modifiersTimeout,
    clipboardUnsaved,
    inkNoTextField,
    // The paste itself.
    clipboardUnwritten,
    keystrokeFailed,
    notFetched,
};

[[nodiscard]] inline QString rawValue(PasteRefusal refusal)
{
    switch (refusal) {
    case PasteRefusal::untrusted: return QStringLiteral("untrusted");
    case PasteRefusal::noFrontmost: return QStringLiteral("no-frontmost");
    case PasteRefusal::self: return QStringLiteral("self");
    case PasteRefusal::noTarget: return QStringLiteral("no-target");
    case PasteRefusal::noFieldRead: return QStringLiteral("no-field-read");
    case PasteRefusal::empty: return QStringLiteral("empty");
    case PasteRefusal::secureInput: return QStringLiteral("secure-input");
    case PasteRefusal::secureField: return QStringLiteral("secure");
    case PasteRefusal::focusAppChanged: return QStringLiteral("focus-app-changed");
    case PasteRefusal::windowUnavailable: return QStringLiteral("window-unavailable");
    case PasteRefusal::focusWindowChanged: return QStringLiteral("focus-window-changed");
    case PasteRefusal::focusElementChanged: return QStringLiteral("focus-element-changed");
    case PasteRefusal::noInputPage: return QStringLiteral("no-input-page");
    case PasteRefusal::noInput: return QStringLiteral("no-input");
    case PasteRefusal::modifiersTimeout: return QStringLiteral("modifiers-timeout");
    case PasteRefusal::clipboardUnsaved: return QStringLiteral("pasteboard-unsnapshotable");
    case PasteRefusal::inkNoTextField: return QStringLiteral("ink-no-text-field");
    case PasteRefusal::clipboardUnwritten: return QStringLiteral("clipboard-unwritten");
    case PasteRefusal::keystrokeFailed: return QStringLiteral("keystroke-failed");
    case PasteRefusal::notFetched: break;
    }
    return QStringLiteral("paste-not-fetched");
}

/// How the log ends a paste: its refusal, or "paste-sent".
[[nodiscard]] inline QString pasteEnd(const std::optional<PasteRefusal>& refusal)
{
    return refusal ? rawValue(*refusal) : QStringLiteral("paste-sent");
}

/// The focus went elsewhere between the stop and the paste: another app, window or element, or no window.
[[nodiscard]] inline bool focusMoved(PasteRefusal refusal)
{
    return refusal == PasteRefusal::focusAppChanged || refusal == PasteRefusal::focusWindowChanged ||
           refusal == PasteRefusal::focusElementChanged || refusal == PasteRefusal::windowUnavailable;
}

} // namespace tolva
