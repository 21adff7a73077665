#include "ui/lumo/ChooserRow.h"

#include <gtest/gtest.h>

using namespace tolva;

namespace {

double sevenPerLetter(const QString& text) { return 7.0 * text.size(); }

QStringList keys(const ChooserRow& row)
{
    QStringList list;
    for (const auto& button : row.buttons())
        list << button.key;
    return list;
}

} // namespace

TEST(ChooserRow, ButtonsAndWidthFollowTheOffer)
{
    struct Case {
        bool resume;
        bool check;
        std::optional<QString> paste;
        QStringList keys;
        double width;
    };
    // Widths add 28 per icon button, 6 between neighbours and 12 for both ends together: three
    // buttons give 84 + 12 + 12 = 108.
    const Case cases[] = {
        {false, true, std::nullopt, {"save", "copy", "cancel"}, 28 * 3 + 6 * 2 + 12},
        {false, false, std::nullopt, {"copy", "cancel"}, 28 * 2 + 6 + 12},
        {true, true, QStringLiteral("Paste into Mousepad"), {"resume", "paste", "copy", "cancel"}, 28 * 4 + 6 * 3 + 12},
    };
    for (const Case& c : cases) {
        ChooserRow row;
        row.resumable = c.resume;
        row.checkShown = c.check;
        row.pasteHint = c.paste;
        EXPECT_EQ(keys(row), c.keys);
        EXPECT_DOUBLE_EQ(row.width(sevenPerLetter), c.width);
    }
}

TEST(ChooserRow, AgentsComeInTheirOrderAsTitledButtons)
{
    ChooserRow row;
    row.agents = {{QStringLiteral("a1"), QStringLiteral("claude")}, {QStringLiteral("b"), QStringLiteral("x")}};
    EXPECT_EQ(keys(row), (QStringList{"save", "copy", "send:a1", "send:b", "cancel"}));
    // 7 × 6 + 24 for "claude", 7 + 24 for "x".
    EXPECT_DOUBLE_EQ(row.width(sevenPerLetter), 28 * 3 + 66 + 31 + 6 * 4 + 12);
    // 2 + 24 would be 26, so the minimum of 28, an icon button's width, applies.
    EXPECT_DOUBLE_EQ(ChooserRow::nameWidth(QStringLiteral("i"), [](const QString&) { return 2.0; }), 28);
}

TEST(ChooserRow, TextsOfTheKeys)
{
    ChooserRow row;
    row.agents = {{QStringLiteral("a1"), QStringLiteral("claude")}};
    EXPECT_EQ(row.choiceLabel("save"), QStringLiteral("Save"));
    EXPECT_EQ(row.choiceLabel("paste"), std::nullopt);
    row.pasteHint = QStringLiteral("Paste into Mousepad");
    EXPECT_EQ(row.choiceLabel("paste"), QStringLiteral("Paste into Mousepad"));
    EXPECT_EQ(row.choiceLabel("cancel"), QStringLiteral("Discard"));
    EXPECT_EQ(row.choiceLabel("send:a1"), QStringLiteral("Send to claude"));
    // An id that no agent in the row has still gets a label, made from the id itself.
    EXPECT_EQ(row.choiceLabel("send:gone"), QStringLiteral("Send to gone"));
    EXPECT_EQ(row.choiceLabel("other"), std::nullopt);
    EXPECT_EQ(ChooserRow::logName("cancel"), QStringLiteral("discard"));
    EXPECT_EQ(ChooserRow::logName("send:a1"), QStringLiteral("send to a1"));
    EXPECT_EQ(ChooserRow::logName("copy"), QStringLiteral("copy"));
}

TEST(ChooserRow, TheLabelSpanReachesTheFarthestHoverText)
{
    ChooserRow row; // Save, Copy, Discard in a 108-wide body: Discard's centre is 34 right of the middle
    const auto chip = [](const QString& text) { return 10.0 * text.size() + 20; };
    // "Discard" measures 70, its chip 90, so it ends 34 + 45 = 79 right of the middle; doubling
    // keeps the span centred, giving 158.
    EXPECT_DOUBLE_EQ(row.labelSpan(sevenPerLetter, chip), 2 * (34 + (70 + 20) / 2.0));
}
