#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tolva {

/// Event modifier flags used throughout the key rules (the platform layer reports X11 state in these bits).
namespace ModifierFlag {
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
/// The Fn key, here the right Ctrl key.
inline constexpr uint64_t function = 0x800000;
/// The five modifiers and the four without Fn.
inline constexpr uint64_t five = 0x9E0000;
inline constexpr uint64_t four = 0x1E0000;
} // namespace ModifierFlag

/// A key that starts captures: the start key ("holdKey") and the key held to capture ("holdToCapture").
class HoldKey {
public:
    enum Value { fn, option, command, shortcut, off };
    static constexpr std::array<Value, 5> allCases{fn, option, command, shortcut, off};

    constexpr HoldKey(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] static std::optional<HoldKey> fromRawValue(QStringView raw);
    /// Reads a stored setting, which older versions wrote as "rightOption" and "rightCommand".
    [[nodiscard]] static std::optional<HoldKey> fromStored(const std::optional<QString>& stored);

    [[nodiscard]] QString rawValue() const;
    /// The key as this desktop names it: "Right Ctrl", "Alt", "Super", "Shortcut", "Off".
    [[nodiscard]] QString title() const;
    /// Of the modifier keys only Fn may be held to capture.
    [[nodiscard]] bool canHold() const;
    /// The hold-to-capture key that follows from this start key when none valid is stored.
    [[nodiscard]] HoldKey holdDefault() const;
    /// The key's own modifier flag; 0 for the shortcut and off.
    [[nodiscard]] uint64_t flag() const;

    struct Split {
        bool down = false;
        uint64_t others = 0;
    };
    /// Whether this key is down in `flags`, and which other modifiers are.
    [[nodiscard]] Split split(uint64_t flags) const;
    struct Reading {
        bool down = false;
        bool others = false;
    };
    [[nodiscard]] Reading read(uint64_t flags) const;

private:
    Value m_value;
};

/// The pen key, held to draw.
class DrawKey {
public:
    enum Value { control, option, command, shift };
    static constexpr std::array<Value, 4> allCases{control, option, command, shift};

    constexpr DrawKey(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] static std::optional<DrawKey> fromRawValue(QStringView raw);
    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] uint64_t flag() const;
    /// The key as this desktop names it: "Ctrl", "Alt", "Super", "Shift".
    [[nodiscard]] QString symbol() const;

private:
    Value m_value;
};

/// The pen's modifier and the key codes that, with it, undo the last mark and clear all marks.
struct PenKeys {
    DrawKey modifier = DrawKey::control;
    int64_t undo = undoDefault;
    int64_t clear = clearDefault;

    static constexpr int64_t undoDefault = 6;  // Z
    static constexpr int64_t clearDefault = 8; // C
    [[nodiscard]] static PenKeys standard() { return {DrawKey::control, undoDefault, clearDefault}; }

    friend bool operator==(const PenKeys& a, const PenKeys& b)
    {
        return a.modifier == b.modifier && a.undo == b.undo && a.clear == b.clear;
    }
};

/// The verdict on a released hold.
enum class HoldEnd { tap, stop, cancel };

/// The mark on every event we post ourselves, so that our own listeners let it pass and draw no conclusion.
namespace TolvaEvent {
inline constexpr int64_t marker = 0x546F6C7661; // "Tolva"
[[nodiscard]] constexpr bool isOurs(int64_t userData) { return userData == marker; }
} // namespace TolvaEvent

} // namespace tolva
