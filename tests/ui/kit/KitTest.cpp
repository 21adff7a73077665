#include "settings/Theme.h"
#include "ui/kit/BackRow.h"
#include "ui/kit/Colors.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/KeyFocus.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/WindowParts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace tolva;

TEST(PaletteButton, HoverColours)
{
    EXPECT_EQ(PaletteButton::hoverColor(qColor(Theme::well)), qColor(Theme::wellHover));
    const QColor white = PaletteButton::hoverColor(Qt::white);
    EXPECT_NEAR(white.redF(), 0.92, 0.005) << "a light fill darkens";
    const QColor black = PaletteButton::hoverColor(Qt::black);
    EXPECT_NEAR(black.redF(), 0.08, 0.005) << "a dark fill lightens";
    EXPECT_GT(PaletteButton::hoverColor(QColor::fromRgbF(0.59f, 0.59f, 0.59f)).redF(), 0.59);
    EXPECT_LT(PaletteButton::hoverColor(QColor::fromRgbF(0.61f, 0.61f, 0.61f)).redF(), 0.61);
}

TEST(KeyFocus, ReturnSpaceAndEnterPressWithoutCtrlAltOrSuper)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool presses;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, false, true},    {Qt::Key_Space, Qt::ShiftModifier, false, true},
        {Qt::Key_Enter, Qt::KeypadModifier, false, true}, {Qt::Key_Return, Qt::ControlModifier, false, false},
        {Qt::Key_Space, Qt::AltModifier, false, false},   {Qt::Key_Space, Qt::MetaModifier, false, false},
        {Qt::Key_Return, Qt::NoModifier, true, false},    {Qt::Key_A, Qt::NoModifier, false, false},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString(), c.repeat);
        EXPECT_EQ(KeyFocus::isPress(event), c.presses) << c.key << " " << c.modifiers.toInt();
    }
}

TEST(WindowParts, PillWidthFollowsTheTitleWithinLimits)
{
    PaletteButton empty;
    WindowParts::pill(empty);
    WindowParts::setPill(empty, QString());
    EXPECT_EQ(empty.width(), 44);
    PaletteButton longOne;
    WindowParts::pill(longOne);
    WindowParts::setPill(longOne, QString(80, QLatin1Char('W')));
    EXPECT_EQ(longOne.width(), 260);
    PaletteButton plain, chevron;
    WindowParts::pill(plain);
    WindowParts::pill(chevron);
    WindowParts::setPill(plain, QStringLiteral("3 seconds"));
    WindowParts::setPill(chevron, QStringLiteral("3 seconds"), WindowParts::Chevron::shown, QStringLiteral("icon-mic"));
    EXPECT_EQ(chevron.width() - plain.width(), 38 - 24) << "the chevron wins over an icon";
    EXPECT_EQ(plain.height(), 28);
}

TEST(WindowParts, APillsIconStandsOutFromItsFill)
{
    for (const auto kind : {WindowParts::Pill::plain, WindowParts::Pill::primary}) {
        PaletteButton button;
        WindowParts::pill(button);
        WindowParts::setPill(button, QString(), WindowParts::Chevron::none, QStringLiteral("icon-book-open"), kind);
        const QImage shown = button.grab().toImage();
        const QColor fill = shown.pixelColor(shown.width() / 2, 3);
        // The icon, 14 points square, sits in the middle of a pill without a title.
        double contrast = 0;
        for (int y = shown.height() / 2 - 7; y < shown.height() / 2 + 7; ++y)
            for (int x = shown.width() / 2 - 7; x < shown.width() / 2 + 7; ++x)
                contrast =
                    std::max(contrast, double(std::abs(shown.pixelColor(x, y).lightnessF() - fill.lightnessF())));
        EXPECT_GT(contrast, 0.3) << (kind == WindowParts::Pill::primary ? "primary" : "plain");
    }
}

TEST(FirstMouseSwitch, TogglesOnClickAndNeverActsWhenSetFromCode)
{
    FirstMouseSwitch toggle;
    struct {
        int n = 0;
        [[nodiscard]] int count() const { return n; }
    } clicked;
    QObject::connect(&toggle, &QAbstractButton::clicked, [&clicked] { ++clicked.n; });
    toggle.setChecked(true);
    EXPECT_EQ(clicked.count(), 0);
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(clicked.count(), 1);
    toggle.setEnabled(false);
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(toggle.size(), QSize(34, 20));
}

TEST(KeyCap, FacesOfACombinationInTheirOrder)
{
    KeyCombo combo;
    combo.keyCode = 0; // the key in the A position
    combo.modifiers = KeyCombo::command | KeyCombo::shift | KeyCombo::control;
    const auto faces = KeyCap::Key::keys(combo);
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_EQ(faces[0], KeyCap::Key::ctrl());
    EXPECT_EQ(faces[1], KeyCap::Key::shift());
    EXPECT_EQ(faces[2], KeyCap::Key::super());
    EXPECT_FALSE(faces[3].modifier);
    KeyCap cap(KeyCap::Key::space(), KeyCap::Size::row);
    EXPECT_EQ(cap.sizeHint().height(), 29) << "one point below the face holds its shadow edge";
    EXPECT_EQ(cap.accessibleName(), QStringLiteral("Space"));
}

TEST(PaletteMenu, OnlyChoosableRowsAreCounted)
{
    const std::vector<PaletteMenu::Item> items{
        PaletteMenu::Row{QStringLiteral("a"), false, {}}, PaletteMenu::Fact{QStringLiteral("b")},
        PaletteMenu::DetailRow{QStringLiteral("c"), QStringLiteral("d"), true, {}}, PaletteMenu::Separator{},
        PaletteMenu::LaneRow{QStringLiteral("e"), {}, {}}};
    EXPECT_EQ(PaletteMenu::choosableCount(items), 3);
}

TEST(PaletteMenu, AMenuWhoseAnchorIsGoneNeverOpensAndStillCloses)
{
    int closed = 0;
    auto* anchor = new QWidget;
    PaletteMenu::show({PaletteMenu::Row{QStringLiteral("a"), false, {}}}, anchor, [&] { ++closed; });
    PaletteMenu::show({PaletteMenu::Row{QStringLiteral("b"), false, {}}}, anchor, [&] { closed += 10; });
    delete anchor;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 11) << "each onClose runs once, in the order of the calls";
    EXPECT_EQ(PaletteMenu::current(), nullptr);
}

TEST(ConfirmOverlay, KeysConfirmOrCancelAndDismissalRunsOnce)
{
    QWidget window;
    window.resize(600, 400);
    QStringList calls;
    ConfirmOverlay* overlay =
        ConfirmOverlay::show(QStringLiteral("Delete this capture?"), QStringLiteral("Delete"),
                             ConfirmOverlay::Style::destructive, &window, [&] { calls << QStringLiteral("confirm"); });
    ASSERT_TRUE(overlay);
    EXPECT_EQ(ConfirmOverlay::showing(&window), overlay);
    EXPECT_EQ(overlay->geometry(), window.rect());
    overlay->onDismiss = [&] { calls << QStringLiteral("dismiss"); };
    const QKeyEvent ctrlReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(overlay->take(ctrlReturn)) << "Ctrl chords go on to the window";
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(overlay->take(letter)) << "no other key reaches the window behind";
    EXPECT_TRUE(calls.isEmpty());
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(overlay->take(enter));
    EXPECT_EQ(calls, (QStringList{"dismiss", "confirm"}));
    overlay->dismiss();
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(ConfirmOverlay::showing(&window), nullptr);

    // A second overlay replaces the first, whose confirmation never runs.
    calls.clear();
    ConfirmOverlay* first =
        ConfirmOverlay::show(QStringLiteral("a"), QStringLiteral("Go"), ConfirmOverlay::Style::primary, &window,
                             [&] { calls << QStringLiteral("first"); });
    first->onDismiss = [&] { calls << QStringLiteral("first gone"); };
    ConfirmOverlay* second =
        ConfirmOverlay::show(QStringLiteral("b"), QStringLiteral("Go"), ConfirmOverlay::Style::primary, &window, {});
    EXPECT_EQ(calls, (QStringList{"first gone"}));
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(second->take(escape));
    EXPECT_EQ(ConfirmOverlay::showing(&window), nullptr);
    EXPECT_EQ(
        ConfirmOverlay::show(QStringLiteral("x"), QStringLiteral("y"), ConfirmOverlay::Style::primary, nullptr, {}),
        nullptr);
}

TEST(Rows, PressedOnlyWhenReleasedInsideAndNamedForWhereTheyLead)
{
    int pressed = 0;
    SidebarRow row(QStringLiteral("Captures"), QStringLiteral("icon-mic"), [&] { ++pressed; });
    row.resize(160, 30);
    QMouseEvent inside(QEvent::MouseButtonRelease, QPointF(20, 15), QPointF(20, 15), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(20, 45), QPointF(20, 45), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &outside);
    EXPECT_EQ(pressed, 0);
    QCoreApplication::sendEvent(&row, &inside);
    EXPECT_EQ(pressed, 1);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&row, &space);
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Captures"));
    EXPECT_EQ(row.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(BackRow(QStringLiteral("Captures"), BackRow::Place::pane, {}).accessibleName(),
              QStringLiteral("Back to Captures"));
    EXPECT_EQ(BackRow(QStringLiteral("Settings"), BackRow::Place::heading, {}).accessibleName(),
              QStringLiteral("Back"));
}

TEST(EmptyState, LinesAreBalancedWithinTheWidthGiven)
{
    const QFont font = tolva::font(TextStyle::body);
    const QString shortText = QStringLiteral("Nothing here");
    const int one = EmptyState::balancedWidth(shortText, font, 304);
    EXPECT_NEAR(one, QFontMetrics(font).horizontalAdvance(shortText), 2) << "one line keeps its own width";
    const QString longText = QStringLiteral("Hold Right Ctrl and talk, or click the lumo. Your captures show up here.");
    const int two = EmptyState::balancedWidth(longText, font, 304);
    EXPECT_LT(two, 304);
    EXPECT_GT(two, QFontMetrics(font).horizontalAdvance(longText) / 2 - 10);
    EmptyState state(QStringLiteral("icon-mic"), QStringLiteral("No captures yet"), longText, 300);
    EXPECT_EQ(state.width(), 304);
    EXPECT_EQ(state.bodyWidth(), two);
}
