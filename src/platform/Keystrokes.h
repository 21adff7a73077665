#pragma once

#include "base/Result.h"

#include <cstdint>

namespace tolva {

/// The key chord that pastes in the app in front: Ctrl+V almost everywhere, Ctrl+Shift+V in most terminals,
/// Shift+Insert where a terminal pastes only the primary selection.
enum class PasteChord { ctrlV, ctrlShiftV, shiftInsert };

/// Keys posted as if typed, marked as ours so that Tolva's own key listeners let them pass.
class Keystrokes {
public:
    virtual ~Keystrokes() = default;

    /// Whether keys can be posted at all.
    [[nodiscard]] virtual bool available() = 0;
    /// Posts the chord on whatever keyboard layout is active; every key pressed is released again.
    [[nodiscard]] virtual Status postPaste(PasteChord chord) = 0;
    /// The modifier keys held down now, as event modifier flags (settings/HoldKey.h's ModifierFlag; the right
    /// Ctrl key counts as Fn).
    [[nodiscard]] virtual uint64_t heldModifiers() = 0;
};

} // namespace tolva
