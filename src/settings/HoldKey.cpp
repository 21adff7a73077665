/*
 * Maps the start key and the pen key between their stored words, their on-screen names and their
 * modifier bits, and reads a key's state out of a set of modifier flags. The stored words differ
 * from the names shown, so "command" in the settings appears as "Super". For hold keys, read
 * reduces the result of split to two yes-or-no answers, and split in turn relies on flag. Parsing
 * is exact and case-sensitive, and an unknown word gives nothing.
 */
#include "settings/HoldKey.h"

namespace tolva {

std::optional<HoldKey> HoldKey::fromRawValue(QStringView raw)
{
    if (raw == u"fn")
        return HoldKey(fn);
    if (raw == u"option")
        return HoldKey(option);
    if (raw == u"command")
        return HoldKey(command);
    if (raw == u"shortcut")
        return HoldKey(shortcut);
    if (raw == u"off")
        return HoldKey(off);
    return std::nullopt;
}

// The two older names are translated first, and everything else must be a current word. Since
// rawValue gives only current words, a setting read as "rightOption" is written back as "option".
std::optional<HoldKey> HoldKey::fromStored(const std::optional<QString>& stored)
{
    if (!stored)
        return std::nullopt;
    if (*stored == u"rightOption")
        return HoldKey(option);
    if (*stored == u"rightCommand")
        return HoldKey(command);
    return fromRawValue(*stored);
}

QString HoldKey::rawValue() const
{
    switch (m_value) {
    case fn: return QStringLiteral("fn");
    case option: return QStringLiteral("option");
    case command: return QStringLiteral("command");
    case shortcut: return QStringLiteral("shortcut");
    case off: return QStringLiteral("off");
    }
    return {};
}

QString HoldKey::title() const
{
    switch (m_value) {
    case fn: return QStringLiteral("Right Ctrl");
    case option: return QStringLiteral("Alt");
    case command: return QStringLiteral("Super");
    case shortcut: return QStringLiteral("Shortcut");
    case off: return QStringLiteral("Off");
    }
    return {};
}

bool HoldKey::canHold() const { return m_value == fn || m_value == shortcut || m_value == off; }

// The result always satisfies canHold. Option and Command may start a capture but not be held for
// one, so both fall back to the shortcut; a change to canHold has to be matched here.
HoldKey HoldKey::holdDefault() const
{
    switch (m_value) {
    case fn: return fn;
    case option:
    case command:
    case shortcut: return shortcut;
    case off: return off;
    }
    return off;
}

uint64_t HoldKey::flag() const
{
    switch (m_value) {
    case fn: return ModifierFlag::function;
    case option: return ModifierFlag::option;
    case command: return ModifierFlag::command;
    case shortcut:
    case off: return 0;
    }
    return 0;
}

HoldKey::Split HoldKey::split(uint64_t flags) const
{
    // These two have no modifier bit. Without this early return, every held modifier would be
    // reported as another key.
    if (m_value == shortcut || m_value == off)
        return {};
    // Drops bits outside the five modifiers, so that they cannot count as other keys.
    const uint64_t held = flags & ModifierFlag::five;
    Split result;
    result.down = (held & flag()) != 0;
    // For Option, flags 0x8A0000 (Fn, Option, Shift) leave 0x820000 here; the step below clears
    // Fn, and 0x20000, Shift, remains. For Fn itself the bit is already gone.
    result.others = held & ~flag();
    // For Option and Command the Fn bit does not count as another modifier.
    if (m_value != fn)
        result.others &= ~ModifierFlag::function;
    return result;
}

HoldKey::Reading HoldKey::read(uint64_t flags) const
{
    const Split s = split(flags);
    return {s.down, s.others != 0};
}

std::optional<DrawKey> DrawKey::fromRawValue(QStringView raw)
{
    if (raw == u"control")
        return DrawKey(control);
    if (raw == u"option")
        return DrawKey(option);
    if (raw == u"command")
        return DrawKey(command);
    if (raw == u"shift")
        return DrawKey(shift);
    return std::nullopt;
}

QString DrawKey::rawValue() const
{
    switch (m_value) {
    case control: return QStringLiteral("control");
    case option: return QStringLiteral("option");
    case command: return QStringLiteral("command");
    case shift: return QStringLiteral("shift");
    }
    return {};
}

// Unlike a hold key, every pen key has a modifier bit; 0 is reached only for a value outside the
// enum.
uint64_t DrawKey::flag() const
{
    switch (m_value) {
    case control: return ModifierFlag::control;
    case option: return ModifierFlag::option;
    case command: return ModifierFlag::command;
    case shift: return ModifierFlag::shift;
    }
    return 0;
}

QString DrawKey::symbol() const
{
    switch (m_value) {
    case control: return QStringLiteral("Ctrl");
    case option: return QStringLiteral("Alt");
    case command: return QStringLiteral("Super");
    case shift: return QStringLiteral("Shift");
    }
    return {};
}

} // namespace tolva
