#pragma once

#include "base/Result.h"

#include <cstdint>

namespace tolva {

/// The key chord that pastes in the app in front: Ctrl+V almost everywhere, Ctrl+Shift+V in most terminals,
/// Shift+Insert where a terminal pastes only the primary selection.
enum class PasteChord { ctrlV, ctrlShiftV, shiftInsert };

/// The modifier keys held down at one moment.
struct HeldModifiers {
    bool shift = false;
    bool leftCtrl = false;
    bool rightCtrl = false;
    /// Alt, never AltGr.
    bool alt = false;
    bool super = false;
    friend bool operator==(const HeldModifiers&, const HeldModifiers&) = default;
};

/// Keys posted as if typed, marked as ours so that Tolva's own key listeners let them pass.
class Keystrokes {
public:
    virtual ~Keystrokes() = default;

    /// Whether keys can be posted at all.
    [[nodiscard]] virtual bool available() = 0;
    /// Posts the chord on whatever keyboard layout is active; every key pressed is released again.
    [[nodiscard]] virtual Result<void> postPaste(PasteChord chord) = 0;
    /// The modifier keys held down now.
    [[nodiscard]] virtual HeldModifiers heldModifiers() = 0;
};

} // namespace tolva
