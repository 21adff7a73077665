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

    friend bool operator==(const PasteRoute&, const PasteRoute&) = default;
};

} // namespace tolva
