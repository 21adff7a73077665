#pragma once

#include "settings/HoldKey.h"

#include <array>
#include <optional>
#include <utility>

namespace tolva {

/// The rules that refuse a shortcut or pen key the person tries to record on the settings page.
namespace ShortcutRules {

/// A key and the four modifiers (Fn, Caps Lock and device bits never take part in comparisons).
struct Chord {
    int64_t keyCode = 0;
    uint64_t modifiers = 0;

    Chord() = default;
    Chord(int64_t code, uint64_t flags) : keyCode(code), modifiers(flags & ModifierFlag::four) {}
    friend bool operator==(const Chord&, const Chord&) = default;
};

enum class Refusal { bare, system, startAndStop, holdToCapture, undo, clear };

/// The chords the desktop or every program already uses: a shortcut grabs its chord from every program.
[[nodiscard]] const std::array<Chord, 16>& system();

[[nodiscard]] Chord undo(const PenKeys& pen);
[[nodiscard]] Chord clear(const PenKeys& pen);

[[nodiscard]] std::optional<Refusal> startAndStop(const Chord& chord, bool functionKey, const PenKeys& pen);
[[nodiscard]] std::optional<Refusal> penKey(int64_t keyCode, bool forUndo, const PenKeys& pen,
                                            const std::optional<Chord>& startAndStop, const std::optional<Chord>& hold);
[[nodiscard]] std::optional<Refusal> drawKey(DrawKey proposed, const PenKeys& pen,
                                             const std::optional<Chord>& startAndStop,
                                             const std::optional<Chord>& hold);

/// The pair to register as hot keys: one chord set for both is registered once, as the hold shortcut.
template <class T>
[[nodiscard]] std::pair<std::optional<T>, std::optional<T>> hotKeys(const std::optional<T>& start,
                                                                    const std::optional<T>& hold)
{
    if (start && hold && *start == *hold)
        return {std::nullopt, hold};
    return {start, hold};
}

} // namespace ShortcutRules

/// Records one modifier pressed and released alone, while the settings page listens for a key.
struct LoneModifier {
    enum class Key { fn, control, option, command, shift };

    std::array<bool, 5> held{};
    bool fnDown = false;
    std::optional<Key> candidate;
    bool spoiled = false;

    /// A change of the modifiers; gives the modifier that was pressed and released alone.
    std::optional<Key> flags(uint64_t flags, int64_t keyCode);
    /// A key that is not a modifier went down.
    void keyDown();

    [[nodiscard]] static std::optional<HoldKey> holdKey(Key key);
    [[nodiscard]] static std::optional<HoldKey> holdToCapture(Key key);
    [[nodiscard]] static std::optional<DrawKey> drawKey(Key key);
};

} // namespace tolva
