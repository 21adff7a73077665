#pragma once

#include "platform/Clipboard.h"
#include "platform/Keystrokes.h"

#include <QString>

namespace tolva {

/// Which selection a paste fills and which chord makes the app in front paste it.
struct PasteRoute {
    Selection selection = Selection::clipboard;
    PasteChord chord = PasteChord::ctrlV;

    /// Ctrl+V, except in terminals: Ctrl+Shift+V there, and Shift+Insert with the primary selection in the
    /// terminals that paste nothing else from the keyboard. `terminalRole` is whether the focused element says it
    /// is a terminal, for terminals the table does not know.
    [[nodiscard]] static PasteRoute forApp(const QString& wmClass, bool terminalRole);
    /// Whether the paste goes to a terminal, which takes it as typed input.
    [[nodiscard]] bool reachesTerminal() const { return chord != PasteChord::ctrlV; }
    /// `text` as a terminal may take it: a line break or tab would run or complete what stands before it and a
    /// control character would act on the terminal, so breaks and tabs become blanks and the other controls,
    /// C0, C1 and those of text direction, are dropped.
    [[nodiscard]] static QString forTerminal(const QString& text);

    friend bool operator==(const PasteRoute&, const PasteRoute&) = default;
};

} // namespace tolva
