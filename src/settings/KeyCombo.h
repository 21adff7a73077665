#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace tolva {

/// One key combination: a virtual key code and modifier bits (command 0x100, shift 0x200, option 0x800,
/// control 0x1000). The codes and bits are the stored ones; the platform layer translates them to X11's.
struct KeyCombo {
    uint32_t keyCode = 0;
    uint32_t modifiers = 0;

    static constexpr uint32_t command = 0x100;
    static constexpr uint32_t shift = 0x200;
    static constexpr uint32_t option = 0x800;
    static constexpr uint32_t control = 0x1000;

    /// "49,768": the key code and the modifiers in decimal, the only form in which shortcuts are stored.
    [[nodiscard]] QString stored() const;
    /// Reads the stored form; nothing unless exactly two numbers remain once empty and unreadable pieces are dropped.
    [[nodiscard]] static std::optional<KeyCombo> fromStored(QStringView text);

    /// Our bits to event modifier flags (shift 0x20000, control 0x40000, option 0x80000, command 0x100000).
    [[nodiscard]] uint64_t flags() const;

    [[nodiscard]] bool isFunctionKey() const;
    /// The modifiers' names in the order Ctrl, Alt, Shift, Super, each followed by "+", then the key's name:
    /// "Shift+Super+Space".
    [[nodiscard]] QString display() const;
    /// The name of one key: function keys, the special keys, then the letter of the layout in use (a Latin one
    /// when another is active), else "?".
    [[nodiscard]] static QString keyName(uint32_t keyCode);

    /// What the keyboard layout says a key code shows, upper-cased by the caller; set by the platform layer.
    using LayoutNamer = std::function<std::optional<QString>(uint32_t keyCode)>;
    static void setLayoutNamer(LayoutNamer namer);

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

/// The four configurable shortcuts.
enum class Shortcut { dictate, hold, undo, clear };

namespace Shortcuts {
inline constexpr std::array<Shortcut, 4> allCases{Shortcut::dictate, Shortcut::hold, Shortcut::undo, Shortcut::clear};
/// The shortcuts whose combos the one-time import from the sibling app may copy.
inline constexpr std::array<Shortcut, 3> fromParlo{Shortcut::dictate, Shortcut::undo, Shortcut::clear};

[[nodiscard]] QString title(Shortcut shortcut);
[[nodiscard]] QString storageKey(Shortcut shortcut);
[[nodiscard]] KeyCombo defaultCombo(Shortcut shortcut);
} // namespace Shortcuts

} // namespace tolva
