/*
 * Checks the rules for which keys may start, hold or draw: how HoldKey reads stored names and
 * modifier flags, which chords ShortcutRules refuses and for what reason, and how LoneModifier
 * recognises a modifier pressed and released alone. HoldKey and ShortcutRules are asked with plain
 * values. LoneModifier keeps state between calls, so the order of its events matters.
 */
#include "settings/HoldKey.h"
#include "settings/ShortcutRules.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::ModifierFlag;
using ShortcutRules::Chord;
using ShortcutRules::Refusal;

TEST(HoldKey, StoredValuesAndDefaults)
{
    // The longer names "rightCommand" and "rightOption" are still read as command and option.
    // Matching is case-sensitive, so "Fn" is no key.
    EXPECT_EQ(HoldKey::fromStored(QString("rightCommand")), HoldKey::command);
    EXPECT_EQ(HoldKey::fromStored(QString("rightOption")), HoldKey::option);
    EXPECT_EQ(HoldKey::fromStored(QString("Fn")), std::nullopt);
    EXPECT_EQ(HoldKey::fromStored(std::nullopt), std::nullopt);
    // Option cannot be held to capture, so its hold default falls back to the shortcut.
    EXPECT_EQ(HoldKey(HoldKey::option).holdDefault(), HoldKey::shortcut);
    EXPECT_FALSE(HoldKey(HoldKey::option).canHold());
    EXPECT_TRUE(HoldKey(HoldKey::off).canHold());
}

TEST(HoldKey, SplitSeparatesTheKeyFromOtherModifiers)
{
    // With Option as the key, an accompanying fn flag is not counted among the others. With fn as
    // the key, Option is, and the unrelated bit 0x10000 is dropped.
    const auto optionWithFn = HoldKey(HoldKey::option).split(option | function);
    EXPECT_TRUE(optionWithFn.down);
    EXPECT_EQ(optionWithFn.others, 0u);
    const auto fnWithOption = HoldKey(HoldKey::fn).split(function | option | 0x10000);
    EXPECT_TRUE(fnWithOption.down);
    EXPECT_EQ(fnWithOption.others, option);
    EXPECT_FALSE(HoldKey(HoldKey::shortcut).read(command).down);
}

TEST(ShortcutRules, StartAndStopRefusals)
{
    // The pen on Alt keeps its own chords apart from the desktop's Ctrl ones.
    const PenKeys altPen{DrawKey::option, PenKeys::undoDefault, PenKeys::clearDefault};
    const PenKeys ctrlPen = PenKeys::standard();
    struct Case {
        Chord chord;
        bool functionKey;
        PenKeys pen;
        std::optional<Refusal> refusal;
    };
    // Shift alone does not make key 49 a usable chord, while a function key needs no modifier.
    // Matching ignores fn and 0x10000, so {9, control | function | 0x10000} is refused like {9,
    // control}. Other modifiers must match exactly: adding command to {6, control} makes it free.
    for (const Case& c :
         {Case{{49, shift}, false, altPen, Refusal::bare}, Case{{96, 0}, true, altPen, std::nullopt},
          // Paste, copy, undo and redo of every program, and a terminal's paste and copy.
          Case{{9, control}, false, altPen, Refusal::system},
          Case{{9, control | function | 0x10000}, false, altPen, Refusal::system},
          Case{{6, shift | control}, false, altPen, Refusal::system},
          Case{{9, shift | control}, false, altPen, Refusal::system},
          Case{{8, shift | control}, false, altPen, Refusal::system},
          Case{{13, control}, false, altPen, Refusal::system},
          // The desktop's editing chords come before the pen's own.
          Case{{6, control}, false, ctrlPen, Refusal::system}, Case{{9, command}, false, altPen, std::nullopt},
          Case{{6, control | command}, false, altPen, std::nullopt},
          Case{{9, control | option}, false, altPen, std::nullopt}, Case{{6, option}, false, altPen, Refusal::undo},
          Case{{8, option}, false, altPen, Refusal::clear}})
        EXPECT_EQ(ShortcutRules::startAndStop(c.chord, c.functionKey, c.pen), c.refusal)
            << c.chord.keyCode << " " << c.chord.modifiers;
}

TEST(ShortcutRules, PenKeysAndDrawKey)
{
    const PenKeys pen = PenKeys::standard();
    EXPECT_EQ(ShortcutRules::penKey(6, false, pen, std::nullopt, std::nullopt), Refusal::undo);
    EXPECT_EQ(ShortcutRules::penKey(8, true, pen, std::nullopt, std::nullopt), Refusal::clear);
    // Key 7 is neither undo nor clear. It clashes because, pressed with the pen's draw key, it
    // would be the chord {7, control} that is already taken.
    EXPECT_EQ(ShortcutRules::penKey(7, true, pen, Chord{7, control}, std::nullopt), Refusal::startAndStop);
    EXPECT_EQ(ShortcutRules::penKey(7, true, pen, std::nullopt, Chord{7, control}), Refusal::holdToCapture);
    // A new draw key moves the undo and clear chords with it. With option, undo on 6 becomes {6,
    // option} and meets the start chord; with shift the same start chord stays clear of it.
    EXPECT_EQ(ShortcutRules::drawKey(DrawKey::option, pen, Chord{6, option}, std::nullopt), Refusal::startAndStop);
    EXPECT_EQ(ShortcutRules::drawKey(DrawKey::option, pen, std::nullopt, Chord{8, option}), Refusal::holdToCapture);
    EXPECT_EQ(ShortcutRules::drawKey(DrawKey::shift, pen, Chord{6, option}, std::nullopt), std::nullopt);
}

TEST(ShortcutRules, OneChordForBothIsRegisteredOnceAsHold)
{
    // When both values are equal, only the hold side, the second of the pair, is kept, so the same
    // chord is not registered twice.
    const auto both = ShortcutRules::hotKeys<int>(3, 3);
    EXPECT_EQ(both.first, std::nullopt);
    EXPECT_EQ(both.second, 3);
    const auto startOnly = ShortcutRules::hotKeys<int>(3, std::nullopt);
    EXPECT_EQ(startOnly.first, 3);
    EXPECT_EQ(startOnly.second, std::nullopt);
}

TEST(LoneModifier, RecordsAModifierPressedAlone)
{
    LoneModifier lone;
    // A press gives nothing yet; the answer comes when the flags return to 0.
    EXPECT_EQ(lone.flags(option, 58), std::nullopt);
    EXPECT_EQ(lone.flags(0, 58), LoneModifier::Key::option);

    // Letting go of option while command is still down reports nothing, and neither does the final
    // release. The next press after all flags are 0 starts afresh.
    EXPECT_EQ(lone.flags(option, 58), std::nullopt);
    EXPECT_EQ(lone.flags(option | command, 55), std::nullopt);
    EXPECT_EQ(lone.flags(command, 58), std::nullopt);
    EXPECT_EQ(lone.flags(0, 55), std::nullopt); // spoiled by the second modifier

    EXPECT_EQ(lone.flags(shift, 56), std::nullopt);
    lone.keyDown();
    EXPECT_EQ(lone.flags(0, 56), std::nullopt); // spoiled by a key
}

TEST(LoneModifier, FnIsTrustedOnlyFromItsOwnKey)
{
    LoneModifier lone;
    // The fn flag arrives with an event of key 56, so it counts neither as fn nor as a second
    // modifier, and the release still reports shift. Only an event of key 63 makes fn count.
    EXPECT_EQ(lone.flags(shift | function, 56), std::nullopt);
    EXPECT_EQ(lone.flags(0, 56), LoneModifier::Key::shift);
    EXPECT_EQ(lone.flags(function, 63), std::nullopt);
    EXPECT_EQ(lone.flags(0, 63), LoneModifier::Key::fn);
}
