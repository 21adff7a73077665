#pragma once

#include <array>
#include <cstdint>
#include <optional>

typedef struct _XDisplay Display;

namespace tolva {

/// The keyboard of one X display in Tolva's terms. Stored key codes name positions on the keyboard, so each is
/// found by the name the keyboard description gives that position, whatever the layout; the modifier keys are
/// known by the symbols their keys carry.
class XKeyMap {
public:
    /// What a key does as a modifier. The right Ctrl key is Fn; AltGr is not Alt.
    enum class Role : uint8_t { none, shift, control, option, command, function };

    /// Reads the keyboard description; read it again after the keyboard or its layout changes.
    void load(Display* display);

    [[nodiscard]] std::optional<uint8_t> keycodeFor(int64_t stored) const;
    /// The stored key code of an X keycode; keys without one give the unmapped base plus the keycode.
    [[nodiscard]] int64_t storedFor(uint8_t keycode) const;
    [[nodiscard]] Role role(uint8_t keycode) const { return m_roles[keycode]; }
    /// The modifier bit of a role in the flags of an input event.
    [[nodiscard]] static uint64_t flagOf(Role role);
    /// The X modifier mask of a flag bit (Alt is Mod1, Super is Mod4 on most keyboards, as the keymap says).
    [[nodiscard]] unsigned maskOf(uint64_t flag) const;
    /// The mask of Num Lock, which, like Caps Lock, must never change what a key does.
    [[nodiscard]] unsigned numLockMask() const { return m_numLock; }

private:
    std::array<int64_t, 256> m_stored{};
    std::array<int16_t, 256> m_keycodes{};
    std::array<Role, 256> m_roles{};
    unsigned m_numLock = 0;
    unsigned m_alt = 0;
    unsigned m_super = 0;
};

} // namespace tolva
