/*
 * Checks how a KeyCombo travels between its stored text, its display text and modifier flags, and
 * which defaults Shortcuts hands out. The display checks go through a process-wide layout namer,
 * so the test that installs one also removes it.
 */
#include "settings/KeyCombo.h"

#include <gtest/gtest.h>

using namespace tolva;

TEST(KeyCombo, StoredFormRoundTrips)
{
    struct Case {
        const char* text;
        std::optional<KeyCombo> combo;
    };
    // Empty and non-numeric pieces are dropped, then exactly two numbers must remain: "x,49,768"
    // still gives {49, 768}, while "49,768,1" gives nothing.
    for (const Case& c :
         {Case{"49,768", KeyCombo{49, 768}}, Case{"49,,768", KeyCombo{49, 768}}, Case{"8,0", KeyCombo{8, 0}},
          Case{"49", std::nullopt}, Case{"49,768,1", std::nullopt}, Case{"x,49,768", KeyCombo{49, 768}},
          Case{"", std::nullopt}, Case{"99999999999,1", std::nullopt}})
        EXPECT_EQ(KeyCombo::fromStored(QString::fromLatin1(c.text)), c.combo) << c.text;
    EXPECT_EQ((KeyCombo{49, 768}).stored(), QString("49,768"));
}

TEST(KeyCombo, DisplayOrdersModifiersAndNamesKeys)
{
    // The namer answers for code 8 alone, so Space, Return and the F keys must get their names
    // elsewhere. Its "c" is shown as "C".
    KeyCombo::setLayoutNamer([](uint32_t code) -> std::optional<QString> {
        if (code == 8)
            return QString("c");
        return std::nullopt;
    });
    EXPECT_EQ(Shortcuts::defaultCombo(Shortcut::dictate).display(), QString("Shift+Super+Space"));
    EXPECT_EQ((KeyCombo{8, 0}).display(), QString("C"));
    EXPECT_EQ((KeyCombo{36, 0x1000 | 0x800 | 0x200 | 0x100}).display(), QString("Ctrl+Alt+Shift+Super+Return"));
    EXPECT_EQ(KeyCombo::keyName(122), QString("F1"));
    EXPECT_EQ(KeyCombo::keyName(90), QString("F20"));
    EXPECT_EQ(KeyCombo::keyName(53), QString("Esc"));
    EXPECT_EQ(KeyCombo::keyName(200), QString("?"));
    EXPECT_TRUE((KeyCombo{122, 0}).isFunctionKey());
    EXPECT_FALSE((KeyCombo{53, 0}).isFunctionKey());
    // Without the namer, code 8 has no name left and falls to "?".
    KeyCombo::setLayoutNamer(nullptr);
    EXPECT_EQ(KeyCombo::keyName(8), QString("?"));
}

TEST(KeyCombo, BitsConvertToFlagsIgnoringOtherBits)
{
    // The low byte 0xFF must leave no trace in the flags.
    EXPECT_EQ((KeyCombo{0, 0x1000 | 0x800 | 0xFF}).flags(), 0x40000u | 0x80000u);
}

TEST(Shortcut, DefaultsAndTitles)
{
    EXPECT_EQ(Shortcuts::storageKey(Shortcut::hold), QString("shortcut.hold"));
    EXPECT_EQ(Shortcuts::title(Shortcut::clear), QString("Clear marks"));
    EXPECT_EQ(Shortcuts::defaultCombo(Shortcut::hold).stored(), QString("49,768"));
    EXPECT_EQ(Shortcuts::fromParlo.size(), 3u);
}
