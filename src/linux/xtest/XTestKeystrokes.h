#pragma once

#include "platform/Keystrokes.h"

#include <mutex>

using Display = struct _XDisplay;

namespace tolva {

/// Keys posted through the XTEST extension on a display connection of their own. The chord's letter is looked up
/// in the active keyboard layout (German, Dvorak and the rest); a layout without it, such as Russian, is switched
/// for the chord to a loaded group that has it, and back. Every posted key is noted in OwnKeys.
class XTestKeystrokes final : public Keystrokes {
public:
    XTestKeystrokes();
    ~XTestKeystrokes() override;

    [[nodiscard]] bool available() override;
    [[nodiscard]] Result<void> postPaste(PasteChord chord) override;
    [[nodiscard]] HeldModifiers heldModifiers() override;

private:
    Display* m_display = nullptr;
    bool m_xtest = false;
    std::mutex m_lock;
};

} // namespace tolva
