/*
 * Turns key combinations into the stored text, event flags and readable names, and holds the
 * titles, storage keys and default combos of the configurable shortcuts. A combo goes out through
 * stored() and comes back through fromStored(), while display() builds on keyName(), which tries
 * fixed tables before the keyboard layout. The layout lookup is a process-wide function, shared
 * under a mutex, and until one is set a key outside the tables shows as "?".
 */
#include "settings/KeyCombo.h"

#include "settings/HoldKey.h"

#include <QStringList>

#include <mutex>

namespace tolva {
namespace {

constexpr uint64_t flagShift = ModifierFlag::shift, flagControl = ModifierFlag::control,
                   flagOption = ModifierFlag::option, flagCommand = ModifierFlag::command;

// The position gives the number: 122 at index 0 is F1 and 120 at index 1 is F2, so the order must
// not change.
constexpr std::array<uint32_t, 20> functionKeys{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

struct Special {
    uint32_t code;
    const char16_t* name;
};
// The names printed on a PC keyboard's keys.
constexpr std::array<Special, 16> specialKeys{{{36, u"Return"},
                                               {76, u"Enter"},
                                               {48, u"Tab"},
                                               {49, u"Space"},
                                               {51, u"Backspace"},
                                               {117, u"Delete"},
                                               {53, u"Esc"},
                                               {71, u"Clear"},
                                               {123, u"Left"},
                                               {124, u"Right"},
                                               {125, u"Down"},
                                               {126, u"Up"},
                                               {115, u"Home"},
                                               {119, u"End"},
                                               {116, u"Page Up"},
                                               {121, u"Page Down"}}};

// Guards the function returned by namer(); hold it for every read or write of that function.
std::mutex namerMutex;
KeyCombo::LayoutNamer& namer()
{
    static KeyCombo::LayoutNamer instance;
    return instance;
}

} // namespace

QString KeyCombo::stored() const { return QStringLiteral("%1,%2").arg(keyCode).arg(modifiers); }

std::optional<KeyCombo> KeyCombo::fromStored(QStringView text)
{
    // Pieces are dropped before the count, so "49,,768" still reads as 49 and 768, while "49" and
    // "1,2,3" give nothing. The values themselves are not checked against known keys or modifier
    // bits.
    std::vector<uint32_t> numbers;
    for (QStringView piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = piece.toUInt(&ok);
        if (ok)
            numbers.push_back(value);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return KeyCombo{numbers[0], numbers[1]};
}

uint64_t KeyCombo::flags() const
{
    // Each bit is translated on its own and unknown bits are dropped: 0x300 (command and shift)
    // becomes 0x120000.
    uint64_t out = 0;
    if (modifiers & command)
        out |= flagCommand;
    if (modifiers & shift)
        out |= flagShift;
    if (modifiers & option)
        out |= flagOption;
    if (modifiers & control)
        out |= flagControl;
    return out;
}

bool KeyCombo::isFunctionKey() const
{
    return std::find(functionKeys.begin(), functionKeys.end(), keyCode) != functionKeys.end();
}

QString KeyCombo::display() const
{
    // The order is fixed here and does not follow the bit values: key 122 with modifiers 0x1800
    // gives "Ctrl+Alt+F1".
    QString out;
    if (modifiers & control)
        out += QStringLiteral("Ctrl+");
    if (modifiers & option)
        out += QStringLiteral("Alt+");
    if (modifiers & shift)
        out += QStringLiteral("Shift+");
    if (modifiers & command)
        out += QStringLiteral("Super+");
    return out + keyName(keyCode);
}

QString KeyCombo::keyName(uint32_t keyCode)
{
    for (size_t i = 0; i < functionKeys.size(); ++i) {
        if (functionKeys[i] == keyCode)
            return QStringLiteral("F%1").arg(i + 1);
    }
    for (const Special& special : specialKeys) {
        if (special.code == keyCode)
            return QString::fromUtf16(special.name);
    }
    LayoutNamer current;
    {
        // The function is copied under the lock and called after it is released, so a namer that
        // itself calls setLayoutNamer() cannot deadlock on this non-recursive mutex.
        std::lock_guard lock(namerMutex);
        current = namer();
    }
    // Codes above 0xFFFF are never passed to the namer; they end as "?", as does an empty name.
    if (current && keyCode <= 0xFFFF) {
        if (auto name = current(keyCode); name && !name->isEmpty())
            return name->toUpper();
    }
    return QStringLiteral("?");
}

void KeyCombo::setLayoutNamer(LayoutNamer layoutNamer)
{
    // A keyName() call that has already taken its copy may still run the previous namer after this
    // returns, so whatever that one captured must live on.
    std::lock_guard lock(namerMutex);
    namer() = std::move(layoutNamer);
}

namespace Shortcuts {

QString title(Shortcut shortcut)
{
    switch (shortcut) {
    case Shortcut::dictate: return QStringLiteral("Tap to capture");
    case Shortcut::hold: return QStringLiteral("Hold to capture");
    case Shortcut::undo: return QStringLiteral("Undo mark");
    case Shortcut::clear: return QStringLiteral("Clear marks");
    }
    return {};
}

QString storageKey(Shortcut shortcut)
{
    // These strings name the stored values; changing one orphans the combos users have saved.
    switch (shortcut) {
    case Shortcut::dictate: return QStringLiteral("shortcut.dictate");
    case Shortcut::hold: return QStringLiteral("shortcut.hold");
    case Shortcut::undo: return QStringLiteral("shortcut.undo");
    case Shortcut::clear: return QStringLiteral("shortcut.clear");
    }
    return {};
}

KeyCombo defaultCombo(Shortcut shortcut)
{
    switch (shortcut) {
    case Shortcut::dictate:
    // Key 49 with 0x100 | 0x200 is stored as "49,768"; tap and hold start with the same combo.
    case Shortcut::hold: return {49, KeyCombo::command | KeyCombo::shift};
    case Shortcut::undo: return {6, 0};
    case Shortcut::clear: return {8, 0};
    }
    return {};
}

} // namespace Shortcuts
} // namespace tolva
