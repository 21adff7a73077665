/*
 * Puts the kit's widgets into small windows, sends them synthetic Qt events and checks what they
 * report: callback counts, focus, geometry, accessible names and the pixels of a grabbed image.
 * The tests share no state, so they can run in any order, but within a test the order matters,
 * since counters such as `clicked` and `pressed` run on from step to step. Where exposure,
 * activation or a timer decides the outcome, the test waits for that condition before it goes on.
 * Expectations that depend on the machine's fonts are computed from font metrics at run time or
 * compared with a second widget drawn the same way.
 */
#include "../PageLooks.h"

#include "platform/MotionPreference.h"
#include "settings/Theme.h"
#include "support/Waiting.h"
#include "ui/kit/AppFont.h"
#include "ui/kit/BackRow.h"
#include "ui/kit/Colors.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/KeyFocus.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Look.h"
#include "ui/kit/OverlayScrollView.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/WindowParts.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;

namespace {

/// A desktop that has, or has not, asked for less motion.
class FixedMotion final : public MotionPreference {
public:
    // The answer is fixed at construction, so a widget that asks twice during a test gets the same
    // reply.
    explicit FixedMotion(bool reduced) : m_reduced(reduced) {}
    [[nodiscard]] bool reduced() const override { return m_reduced; }

private:
    bool m_reduced;
};

} // namespace

// A hover colour moves a fill towards the opposite end: light fills get darker and dark ones
// lighter. The theme's `well` is a case of its own, with a hover colour named in the theme.
TEST(PaletteButton, HoverColours)
{
    EXPECT_EQ(PaletteButton::hoverColor(qColor(Theme::well)), qColor(Theme::wellHover));
    // White goes from 1.0 to about 0.92 and black from 0 to about 0.08, a shift of 8 percent. The
    // tolerance of 0.005 leaves room for channels stored in whole steps: 0.92 of 255 is 234.6,
    // which as 235 reads back as 0.9216.
    const QColor white = PaletteButton::hoverColor(Qt::white);
    EXPECT_NEAR(white.redF(), 0.92, 0.005) << "a light fill darkens";
    const QColor black = PaletteButton::hoverColor(Qt::black);
    EXPECT_NEAR(black.redF(), 0.08, 0.005) << "a dark fill lightens";
    // These two greys bracket the point where the direction turns: 0.59 still counts as dark and
    // gets lighter, 0.61 already counts as light and gets darker.
    EXPECT_GT(PaletteButton::hoverColor(QColor::fromRgbF(0.59f, 0.59f, 0.59f)).redF(), 0.59);
    EXPECT_LT(PaletteButton::hoverColor(QColor::fromRgbF(0.61f, 0.61f, 0.61f)).redF(), 0.61);
}

// Goes through a table of key events and asks `isPress` about each. Shift and the keypad flag do
// not spoil a press, while Ctrl, Alt or Meta do.
TEST(KeyFocus, ReturnSpaceAndEnterPressWithoutCtrlAltOrSuper)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // Set for the events a held key sends by itself. They must not count, or holding Return
        // would press a control over and over.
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
        // The text is left empty, so the answer has to come from the key code, the modifiers and
        // the repeat flag.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString(), c.repeat);
        EXPECT_EQ(KeyFocus::isPress(event), c.presses) << c.key << " " << c.modifiers.toInt();
    }
}

// Checks both limits of a pill's width, 44 and 260 points, and what a chevron adds between them.
TEST(WindowParts, PillWidthFollowsTheTitleWithinLimits)
{
    PaletteButton empty;
    WindowParts::pill(empty);
    WindowParts::setPill(empty, QString());
    EXPECT_EQ(empty.width(), 44);
    PaletteButton longOne;
    WindowParts::pill(longOne);
    // Eighty wide letters are far more than 260 points can hold at a readable size, so the upper
    // limit decides the width whatever font is installed.
    WindowParts::setPill(longOne, QString(80, QLatin1Char('W')));
    EXPECT_EQ(longOne.width(), 260);
    PaletteButton plain, chevron;
    WindowParts::pill(plain);
    WindowParts::pill(chevron);
    WindowParts::setPill(plain, QStringLiteral("3 seconds"));
    WindowParts::setPill(chevron, QStringLiteral("3 seconds"), WindowParts::Chevron::shown, QStringLiteral("icon-mic"));
    // Both pills carry the same title, so its font-dependent width cancels out and 38 - 24 = 14
    // points remain for the chevron. The icon passed along with it adds nothing to that
    // difference.
    EXPECT_EQ(chevron.width() - plain.width(), 38 - 24) << "the chevron wins over an icon";
    EXPECT_EQ(plain.height(), 28);
}

// Compares the lightness of the icon's pixels with that of the fill around it, for both kinds of
// pill, so an icon tinted like its own background is caught.
TEST(WindowParts, APillsIconStandsOutFromItsFill)
{
    for (const auto kind : {WindowParts::Pill::plain, WindowParts::Pill::primary}) {
        PaletteButton button;
        WindowParts::pill(button);
        WindowParts::setPill(button, QString(), WindowParts::Chevron::none, QStringLiteral("icon-book-open"), kind);
        const QImage shown = button.grab().toImage();
        // Row 3 lies above the icon: in a pill 28 rows high the icon's square begins at row 14 - 7
        // = 7, so this pixel shows bare fill.
        const QColor fill = shown.pixelColor(shown.width() / 2, 3);
        // The icon, 14 points square, sits in the middle of a pill without a title.
        double contrast = 0;
        for (int y = shown.height() / 2 - 7; y < shown.height() / 2 + 7; ++y)
            for (int x = shown.width() / 2 - 7; x < shown.width() / 2 + 7; ++x)
                contrast =
                    std::max(contrast, double(std::abs(shown.pixelColor(x, y).lightnessF() - fill.lightnessF())));
        // The greatest difference in the square is what counts, because an icon leaves much of its
        // square as bare fill and an average would be pulled down by it.
        EXPECT_GT(contrast, 0.3) << (kind == WindowParts::Pill::primary ? "primary" : "plain");
    }
}

// Follows one switch through code, mouse, keyboard and accessibility, with `clicked` counting what
// it announces. The expected totals build on the steps before, so a step put in between shifts the
// later numbers.
TEST(FirstMouseSwitch, TogglesOnThePressItselfByKeysAndByAssistiveTechnologyButNotFromCode)
{
    QWidget window;
    auto* toggle = new FirstMouseSwitch(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicked = 0;
    QObject::connect(toggle, &QAbstractButton::clicked, [&] { ++clicked; });
    // `setChecked` leaves the switch on, which is why the press that follows is expected to turn
    // it off.
    toggle->setChecked(true);
    EXPECT_EQ(clicked, 0) << "a state set from code sends nothing";

    // The press itself toggles, before any release.
    QTest::mousePress(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(clicked, 1);
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_EQ(clicked, 1) << "the release does not toggle it back";
    EXPECT_FALSE(toggle->hasFocus()) << "a click leaves no keyboard focus";

    // Key events are sent straight to the switch, so this works although the click left it without
    // focus. It is the second announced change.
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    QTest::keyClick(toggle, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(toggle->isChecked()) << "a chord with Ctrl is not a press";

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(access, nullptr);
    ASSERT_NE(access->actionInterface(), nullptr);
    // The effect is waited for and not read at once, since an accessible action may be carried out
    // after the call returns.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([&] { return !toggle->isChecked(); }));
    // Three in all: the mouse press, Space and the accessible action. Neither `setChecked` nor the
    // Ctrl chord added to the count.
    EXPECT_EQ(clicked, 3);

    // The switch is off here, so a press that got through while it is disabled would show both in
    // the state and in the count.
    toggle->setEnabled(false);
    QTest::mousePress(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(clicked, 3);
}

// Covers two sides of activation: a window that comes forward for the first time focuses nothing,
// and one whose control was reached by Tab gives that control its focus back.
TEST(KeyFocus, AWindowComingForwardGivesNoControlTheFocusUntilTabDoes)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* first = new PaletteButton;
    auto* second = new FirstMouseSwitch;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    // Focus belongs to the active window, so the test activates this one and waits. Asked earlier,
    // `focusWidget` would be null for the wrong reason.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "nothing is focused, so no ring shows and Space presses nothing";

    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus() || second->hasFocus()) << "Tab moves the focus to a control";
    // Either control may be the one Tab reaches, so the test remembers which it was and later asks
    // for the same one.
    QWidget* reached = QApplication::focusWidget();

    // Reached by Tab, the control keeps the focus when its window comes forward again.
    QWidget other;
    // A second window has to become active in between, or the first would never lose its
    // activation and the return would prove nothing.
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(waitUntil([&] { return other.isActiveWindow(); }));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), reached);
}

// Qt moves the focus by itself when the focused widget goes away, and reports that move as if Tab
// had been pressed. The button must turn down such a move, both from a page change and from a
// hidden sibling.
TEST(KeyFocus, APageThatChangesHandsNoControlTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pages = new QStackedWidget;
    layout->addWidget(pages);
    auto* field = new QLineEdit;
    auto* button = new PaletteButton;
    pages->addWidget(field);
    pages->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    // The focus has to sit in the page that is about to leave, since otherwise the stack has none
    // to hand on.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // The stack hands the focus on "by Tab" to the new page's first control; no key was pressed.
    pages->setCurrentWidget(button);
    EXPECT_FALSE(button->hasFocus());

    // Nor does a focused widget that is hidden, which Qt follows with a move "by Tab" to the next one.
    auto* other = new QLineEdit;
    layout->addWidget(other);
    // The window is already on screen and a widget that is not visible cannot take the focus at
    // once, so the field is shown explicitly before `setFocus`.
    other->show();
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    other->hide();
    EXPECT_FALSE(button->hasFocus());
}

// Checks the faces a combination is split into, first for a key with all four modifiers and then
// for single keys whose cap carries a word.
TEST(KeyCap, ACombinationsFacesInTheirOrderWithWordsForTheSpecialKeys)
{
    KeyCombo combo;
    combo.keyCode = 0; // the key in the A position
    // The flags are combined in another order than the faces are expected in, and as a bit set
    // they hold no order of their own: Ctrl, Alt, Shift, Super comes from `keys`.
    combo.modifiers = KeyCombo::command | KeyCombo::shift | KeyCombo::control | KeyCombo::option;
    const auto faces = KeyCap::Key::keys(combo);
    ASSERT_EQ(faces.size(), 5u);
    EXPECT_EQ(faces[0], KeyCap::Key::ctrl());
    EXPECT_EQ(faces[1], KeyCap::Key::alt());
    EXPECT_EQ(faces[2], KeyCap::Key::shift());
    EXPECT_EQ(faces[3], KeyCap::Key::super());
    // The key itself comes after its modifiers, so the fifth face is the one not marked as a
    // modifier.
    EXPECT_FALSE(faces[4].modifier);

    // Menus and the log write glyphs for these; a cap writes the key's word.
    const std::pair<uint32_t, const char*> words[] = {
        {36, "return"}, {48, "tab"}, {49, "space"}, {51, "backspace"}, {53, "esc"}};
    for (const auto& [code, word] : words) {
        // With no modifiers set, the last face is the key's own. The same code is then given to a
        // cap, whose accessible name has to be the same word.
        EXPECT_EQ(KeyCap::Key::keys(KeyCombo{code, 0}).back().name, QString::fromLatin1(word)) << code;
        KeyCap cap(KeyCap::Key::key(code), KeyCap::Size::row);
        EXPECT_EQ(cap.accessibleName(), QString::fromLatin1(word));
    }
}

// Compares the widths of caps with a table. Letters and standard faces have fixed widths, while
// other words are measured in the cap's font and given a margin, with a minimum for short or empty
// ones.
TEST(KeyCap, WidthsFollowTheSizeTheWordsAndWhetherTheCapStandsAlone)
{
    using S = KeyCap::Size;
    using P = KeyCap::Place;
    // The text's width is rounded up before the margin is added, so a word 50.2 points wide with a
    // margin of 16 makes a cap of 51 + 16 = 67. Rounding down could leave the word short of room.
    const auto words = [](const QString& name, const QFont& font, int margin) {
        return static_cast<int>(std::ceil(KeyCap::width(name, font))) + margin;
    };
    // The medium 11-point font measures words on small and large caps, the 13-point one those on
    // row caps. A change of a cap's font has to be matched here, or the computed widths no longer
    // agree.
    const QFont caption = AppFont::font(11, AppFont::Weight::medium);
    const QFont body = AppFont::font(13, AppFont::Weight::medium);
    struct Case {
        const char* what;
        KeyCap::Key key;
        S size;
        P place;
        int width;
    };
    // The place matters for the space key: on a large cap it is 72 wide inside a combination and
    // 120 alone, on a title cap 88 and 132.
    const Case cases[] = {
        {"a letter on a large cap is square", KeyCap::Key::letter("z"), S::large, P::inCombination, 36},
        {"a letter on a title cap is square", KeyCap::Key::letter("z"), S::title, P::alone, 44},
        {"space inside a combination", KeyCap::Key::space(), S::large, P::inCombination, 72},
        {"space alone is the long cap", KeyCap::Key::space(), S::large, P::alone, 120},
        {"title space inside a combination", KeyCap::Key::space(), S::title, P::inCombination, 88},
        {"title space alone", KeyCap::Key::space(), S::title, P::alone, 132},
        {"a standard face takes its table width", KeyCap::Key::ctrl(), S::large, P::alone, 60},
        {"escape on a large cap", KeyCap::Key::esc(), S::large, P::alone, 40},
        {"a word not in the table", KeyCap::Key::rightCtrl(), S::large, P::alone,
         std::max(36, words(QStringLiteral("Right Ctrl"), caption, 22))},
        {"a row cap is its word and a margin", KeyCap::Key::space(), S::row, P::alone,
         words(QStringLiteral("space"), body, 16)},
        {"a small cap is its word and a margin", KeyCap::Key::shift(), S::small, P::alone,
         words(QStringLiteral("Shift"), caption, 12)},
        {"an empty row cap keeps its minimum", KeyCap::Key{}, S::row, P::alone, 28},
        {"an empty small cap keeps its minimum", KeyCap::Key{}, S::small, P::alone, 20},
    };
    for (const Case& c : cases) {
        // The width is read from a cap that was never shown or laid out, so the cap has to settle
        // its size in its constructor.
        KeyCap cap(c.key, c.size, c.place);
        EXPECT_EQ(cap.width(), c.width) << c.what;
    }
    KeyCap cap(KeyCap::Key::space(), S::row);
    EXPECT_EQ(cap.height(), 29) << "one point below the face holds its shadow edge";
    // Grabbed before the cap is lit, as the reference for the comparison of lightness below.
    const QImage plain = cap.grab().toImage();
    cap.setLit(true);
    EXPECT_EQ(cap.width(), words(QStringLiteral("space"), body, 16)) << "lighting keeps the width";
    // Column 3 at half height is near the cap's left edge, beside the word, so the lightness
    // compared is that of the face and not of a letter.
    EXPECT_GT(cap.grab().toImage().pixelColor(3, 14).lightnessF(), plain.pixelColor(3, 14).lightnessF());
}

// Covers how caps are put together: a single face, several faces with the gap of their size, and a
// sentence that mixes words with caps.
TEST(KeyCap, ARowOfOneFaceIsTheCapItselfAndCapsOfARowStandTheirSizesGapApart)
{
    // The row is made without a parent, so the caller owns it; here it is deleted by hand and
    // further down held in a `unique_ptr`.
    QWidget* lone = KeyCap::row({KeyCap::Key::space()}, KeyCap::Size::large);
    ASSERT_NE(qobject_cast<KeyCap*>(lone), nullptr);
    EXPECT_EQ(lone->width(), 120) << "a lone space is the long cap";
    delete lone;

    for (const auto& [size, gap] : {std::pair{KeyCap::Size::row, 3}, std::pair{KeyCap::Size::large, 6}}) {
        std::unique_ptr<QWidget> row(
            KeyCap::row({KeyCap::Key::shift(), KeyCap::Key::super(), KeyCap::Key::space()}, size));
        // Positions are read next, so the row is sized and shown first to have its layout place
        // the caps.
        row->adjustSize();
        row->show();
        // The loop below takes the caps in the order they were added to the row, which has to be
        // the order of the faces.
        const auto caps = row->findChildren<KeyCap*>();
        ASSERT_EQ(caps.size(), 3);
        // `QRect::right()` is the last column inside the cap, hence the extra 1. A cap from 0 to
        // 35 with a gap of 3 puts the next one at 35 + 1 + 3 = 39.
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(caps[i]->x(), caps[i - 1]->geometry().right() + 1 + gap);
        if (size == KeyCap::Size::large) {
            EXPECT_EQ(caps[2]->width(), 72) << "space inside a combination";
        }
    }

    // An empty list of faces leaves no gap in a sentence.
    std::unique_ptr<QWidget> with(
        KeyCap::sentence({QStringLiteral("Hold"), std::vector<KeyCap::Key>{}, QStringLiteral("and talk")}));
    std::unique_ptr<QWidget> without(KeyCap::sentence({QStringLiteral("Hold"), QStringLiteral("and talk")}));
    // An empty list that still added an item would bring its spacing along and make the first
    // sentence's size hint wider.
    EXPECT_EQ(with->sizeHint(), without->sizeHint());
    // The onboarding's titles set their words in the title type, with title caps.
    KeyCap::Line title{tolva::medium(TextStyle::display), Qt::white, 28, 10, KeyCap::Size::title};
    std::unique_ptr<QWidget> line(
        KeyCap::sentence({QStringLiteral("Hold"), std::vector<KeyCap::Key>{KeyCap::Key::ctrl()}}, title));
    const auto labels = line->findChildren<QLabel*>();
    // The words are the one label in the line, because a cap is no `QLabel`.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->font().pixelSize(), 28);
    // A title cap's face is 44 points high, and the row below it for the shadow's edge makes 45.
    EXPECT_EQ(line->findChild<KeyCap*>()->height(), 45);
}

// Follows the pulse through the cap's life: still before the window is shown, running while it is
// visible unless motion is reduced, and still again once it is hidden.
TEST(ListeningCap, PulsesWhileShownUnlessLessMotionIsAsked)
{
    // Neither a text nor a motion preference is required: the cap accepts a null pointer and falls
    // back to its minimum width of 28.
    EXPECT_EQ(ListeningCap(QString(), ListeningCap::Kind::prompt, nullptr).width(), 28);
    for (const bool reduced : {false, true}) {
        // The cap is given the address of this object, so it is declared before the window. Locals
        // are destroyed in reverse order, and the window takes its child cap down first.
        const FixedMotion motion(reduced);
        QWidget window;
        auto* cap = new ListeningCap(QStringLiteral("Press a key…"), ListeningCap::Kind::prompt, &motion, &window);
        EXPECT_FALSE(cap->pulsing()) << "out of a window it is still";
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (reduced) {
            EXPECT_FALSE(cap->pulsing());
            // With less motion the edge is not merely steady but fully out, at 0.
            EXPECT_EQ(cap->edge(), 0);
        } else {
            EXPECT_TRUE(cap->pulsing());
            // The edge rises over time, so the test waits for it to pass the halfway mark and does
            // not expect a value right after showing.
            EXPECT_TRUE(waitUntil([&] { return cap->edge() > 0.5; })) << "the edge fades in";
        }
        // Hiding the window has to stop the animation at once, as no wait comes before the check.
        window.hide();
        EXPECT_FALSE(cap->pulsing());
    }
}

// The three kinds of row can be chosen and count even with empty fields or no action, while the
// fact and the separator do not: five items, three choosable.
TEST(PaletteMenu, OnlyChoosableRowsAreCounted)
{
    const std::vector<PaletteMenu::Item> items{
        PaletteMenu::Row{QStringLiteral("a"), false, {}}, PaletteMenu::Fact{QStringLiteral("b")},
        PaletteMenu::DetailRow{QStringLiteral("c"), QStringLiteral("d"), true, {}}, PaletteMenu::Separator{},
        PaletteMenu::LaneRow{QStringLiteral("e"), {}, {}}};
    EXPECT_EQ(PaletteMenu::choosableCount(items), 3);
}

// Deletes the anchor after two menus were asked for but before the event loop has run. A caller
// that waits for `onClose` must still hear from both.
TEST(PaletteMenu, AMenuWhoseAnchorIsGoneNeverOpensAndStillCloses)
{
    int closed = 0;
    auto* anchor = new QWidget;
    // `show` returns before the menu is up, which is what leaves time to delete the anchor on the
    // lines below.
    PaletteMenu::show({PaletteMenu::Row{QStringLiteral("a"), false, {}}}, anchor, [&] { ++closed; });
    PaletteMenu::show({PaletteMenu::Row{QStringLiteral("b"), false, {}}}, anchor, [&] { closed += 10; });
    delete anchor;
    // The loop is turned twice so that the work queued by both calls gets its chance to run before
    // the count is read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The callbacks add 1 and 10, which tells them apart: a missing one would leave 1 or 10, and a
    // repeated one would give 12 or 21.
    EXPECT_EQ(closed, 11) << "each onClose runs once, in the order of the calls";
    EXPECT_EQ(PaletteMenu::current(), nullptr);
}

// Feeds keys directly to `take`, which answers whether the overlay kept the key, and records the
// callbacks in `calls` so that their order can be compared as well as their number.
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
    // `show` takes only the confirmation, so the dismissal callback is set afterwards on the
    // overlay it returns.
    overlay->onDismiss = [&] { calls << QStringLiteral("dismiss"); };
    const QKeyEvent ctrlReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(overlay->take(ctrlReturn)) << "Ctrl chords go on to the window";
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // A plain letter is swallowed without effect: it counts as taken, yet neither confirms nor
    // dismisses.
    EXPECT_TRUE(overlay->take(letter)) << "no other key reaches the window behind";
    EXPECT_TRUE(calls.isEmpty());
    const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(overlay->take(enter));
    // The overlay goes first and the confirmed action runs after it, so an action that opens
    // another overlay does not meet the old one.
    EXPECT_EQ(calls, (QStringList{"dismiss", "confirm"}));
    // The pointer is used again after the dismissal, so the overlay must not destroy itself inside
    // `take`. The second call has to change nothing.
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
    // The first overlay's dismissal has already run when `show` returns the second, so the window
    // does not hold two at a time.
    EXPECT_EQ(calls, (QStringList{"first gone"}));
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The second overlay was given an empty confirmation and has no dismissal callback, and Escape
    // must still close it.
    EXPECT_TRUE(second->take(escape));
    EXPECT_EQ(ConfirmOverlay::showing(&window), nullptr);
    // Without a window to cover there is nothing to show, and the caller gets null, which it has
    // to check before using the result.
    EXPECT_EQ(
        ConfirmOverlay::show(QStringLiteral("x"), QStringLiteral("y"), ConfirmOverlay::Style::primary, nullptr, {}),
        nullptr);
}

// Sends hand-made events to a row that was never shown. A release inside it or Space runs the
// action, and a release beyond its edge does not.
TEST(Rows, PressedOnlyWhenReleasedInsideAndNamedForWhereTheyLead)
{
    int pressed = 0;
    SidebarRow row(QStringLiteral("Captures"), QStringLiteral("icon-mic"), [&] { ++pressed; });
    row.resize(160, 30);
    // The row is 160 by 30, so (20, 15) lies within it and (20, 45) is 15 points below its edge.
    // No press comes before either release: for this row the place of the release decides.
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
    // The accessible name depends on the place: in a pane it says where the row leads, as a
    // heading it is just "Back", whatever title was passed.
    EXPECT_EQ(BackRow(QStringLiteral("Captures"), BackRow::Place::pane, {}).accessibleName(),
              QStringLiteral("Back to Captures"));
    EXPECT_EQ(BackRow(QStringLiteral("Settings"), BackRow::Place::heading, {}).accessibleName(),
              QStringLiteral("Back"));
}

// Lays out short and long texts in a narrow and a wide room and measures the result. The text must
// be shown whole, and its label must be about as narrow as it can be without needing one more
// line.
TEST(EmptyState, ShowsEveryLineItsTextNeedsInLinesOfBalancedLength)
{
    const QString texts[] = {
        QStringLiteral("Nothing here"),
        QStringLiteral("Hold Right Ctrl and talk, or click the lumo. Your captures show up here."),
        QStringLiteral("Hold Right Ctrl and Right Shift and Super and talk, or click the lumo at the foot of the "
                       "screen. Your captures show up here, newest first, with what you drew on the screen."),
    };
    const QSize rooms[] = {{572, 420}, {1400, 900}};
    const int line = int(lineHeight(TextStyle::body));
    for (const QString& text : texts)
        for (const QSize room : rooms) {
            // Placed as a list page places it: centred, a little above the middle of the room.
            QWidget holder;
            auto* column = new QVBoxLayout(&holder);
            // Stretches of 2 above and 3 below share out the spare height, so 100 spare points put
            // 40 above the widget and 60 below it.
            column->addStretch(2);
            auto* state = new EmptyState(QStringLiteral("icon-mic"), QStringLiteral("No captures yet"), text, 360);
            column->addWidget(state, 0, Qt::AlignHCenter);
            column->addStretch(3);
            holder.resize(room);
            holder.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
            // The label is looked up by its accessible name, which holds the plain text, so the
            // search does not depend on how the shown text is formatted.
            QLabel* body = nullptr;
            for (QLabel* label : state->findChildren<QLabel*>())
                if (label->accessibleName() == text)
                    body = label;
            ASSERT_NE(body, nullptr) << qPrintable(text);
            // The lines the text needs at a width, as a label of the same text measures them.
            QLabel twin;
            twin.setFont(body->font());
            twin.setTextFormat(body->textFormat());
            twin.setWordWrap(true);
            twin.setText(body->text());
            // The height is rounded to the nearest whole number of lines, since a measured height
            // can be a little off a multiple. With a line of 20, a height of 59 gives (59 + 10) /
            // 20 = 3.
            const auto lines = [&](int width) { return (twin.heightForWidth(width) + line / 2) / line; };
            const std::string where = text.left(20).toStdString() + " in " + std::to_string(room.width());
            EXPECT_EQ(body->height() / line, lines(body->width())) << where << ": every line it needs is shown";
            EXPECT_EQ(body->height() % line, 0) << where << ": no line is shown in part";
            EXPECT_TRUE(state->rect().contains(body->geometry())) << where;
            EXPECT_TRUE(holder.rect().contains(state->geometry())) << where;
            // Balanced: as many lines as at the widest, at the narrowest width that keeps them.
            EXPECT_LE(body->width(), state->width());
            EXPECT_EQ(lines(body->width()), lines(state->width())) << where;
            // Two points less must already cost another line, which puts the chosen width within
            // two points of the narrowest possible.
            EXPECT_GT(lines(body->width() - 2), lines(body->width())) << where;
        }
}

/// A right click as the window delivers it: the context menu event to the widget under the point, which passes it
/// on to its parents while none takes it.
void rightClick(QWidget& window, QPoint at)
{
    // `childAt` returns null where no child covers the point, and then the window itself is the
    // receiver.
    QWidget* receiver = window.childAt(at);
    if (!receiver)
        receiver = &window;
    // The event carries the point twice, in the receiver's coordinates and in the screen's, and
    // both are worked out from the same window point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, receiver->mapFrom(&window, at), window.mapToGlobal(at));
    QApplication::sendEvent(receiver, &event);
}

// Tries to get past an open overlay by right click, Tab, forced focus and typing, then confirms it
// and checks that the page behind works again.
TEST(ConfirmOverlay, NothingBehindItTakesAKeyARightClickOrTheFocus)
{
    QWidget window;
    window.resize(600, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    int menus = 0;
    // Under this policy Qt emits a signal for a right click that reaches the window, and counting
    // the signal avoids opening a real menu.
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, [&] { ++menus; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    // Without the overlay, a right click asks for the window's menu: the test can see it.
    rightClick(window, QPoint(300, 300));
    ASSERT_EQ(menus, 1);

    bool confirmed = false;
    ConfirmOverlay* overlay =
        ConfirmOverlay::show(QStringLiteral("Delete this capture?"), QStringLiteral("Delete"),
                             ConfirmOverlay::Style::destructive, &window, [&] { confirmed = true; });
    ASSERT_TRUE(overlay);
    rightClick(window, QPoint(40, 40));
    // The middle of the overlay lies on the card, while (40, 40) above is in the dimmed area, so
    // both surfaces are tried.
    rightClick(window, overlay->rect().center() + QPoint(0, 10));
    EXPECT_EQ(menus, 1) << "a right click on the dimmed area or the card opens no menu";

    for (int i = 0; i < 4; ++i) {
        // Tab is sent to whatever holds the focus at that moment, or to the window if nothing
        // does. Several rounds give the focus a chance to wrap past the overlay's last control.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        EXPECT_FALSE(field->hasFocus()) << "Tab stays out of the page behind";
    }
    field->setFocus();
    // The field is addressed directly, so the overlay has to catch keys meant for other widgets
    // too. The trailing space matters because Space can press a control: it must neither type nor
    // confirm.
    QTest::keyClicks(field, QStringLiteral("ab "));
    EXPECT_TRUE(field->text().isEmpty()) << "no typing reaches the field behind";
    EXPECT_FALSE(confirmed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(confirmed) << "Return confirms, wherever the focus was";
    EXPECT_EQ(ConfirmOverlay::showing(&window), nullptr);
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("x")) << "with the overlay gone the keys reach the page again";
}

// Compares the button's fill before, during and after a hover. The enter and leave events are sent
// by hand, so the place of the real pointer does not matter.
TEST(ConfirmOverlay, TheConfirmButtonDarkensUnderThePointer)
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ConfirmOverlay* overlay = ConfirmOverlay::show(QStringLiteral("Delete?"), QStringLiteral("Delete"),
                                                   ConfirmOverlay::Style::destructive, &window, {});
    PaletteButton* confirm = nullptr;
    // The overlay may hold further buttons, so the confirming one is picked by the title given to
    // `show`.
    for (auto* button : overlay->findChildren<PaletteButton*>())
        if (button->text() == QStringLiteral("Delete"))
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    // Row 3 in the middle column is above the title, so the sample is the fill and not a letter. A
    // fresh grab is taken at each call.
    const auto middle = [&] { return confirm->grab().toImage().pixelColor(confirm->width() / 2, 3); };
    const QColor plain = middle();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), confirm->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(confirm, &enter);
    const QColor hovered = middle();
    EXPECT_LT(hovered.lightnessF(), plain.lightnessF());
    // The fill keeps about 88 percent of its red, so 0.80 would become 0.704.
    EXPECT_NEAR(hovered.redF(), plain.redF() * 0.88, 0.02);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(confirm, &leave);
    EXPECT_EQ(middle(), plain);
}

// Checks a link that runs a function and one that holds an address. `pressed` counts through the
// whole test, so the steps depend on their order.
TEST(LinkLabel, ALinkForAssistiveTechnologyThatShowsItsFocusAndOpensOnRelease)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    int pressed = 0;
    auto* link = new LinkLabel(QStringLiteral("Change keys"), [&] { ++pressed; });
    auto* address = new LinkLabel(QStringLiteral("Website"), QUrl(QStringLiteral("not a url at all::")));
    layout->addWidget(link);
    layout->addWidget(address);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Link);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Change keys"));
    ASSERT_NE(access->actionInterface(), nullptr);
    EXPECT_TRUE(access->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The count is read straight after this call, so a link has to run its action before
    // `doAction` returns.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);

    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(pressed, 2);
    EXPECT_FALSE(link->hasFocus()) << "a click leaves no focus";
    // The click before has ended, so this release has no press belonging to it and the link must
    // have forgotten the earlier one.
    QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(pressed, 2) << "a release without a press on the link opens nothing";

    // Taken while nothing is focused, so that the only change in the later image is the focus.
    const QImage unfocused = link->grab().toImage();
    QTest::keyClick(&window, Qt::Key_Tab);
    // The link was added to the layout before the address, and the first Tab is expected to reach
    // it.
    ASSERT_TRUE(link->hasFocus());
    const QImage focused = link->grab().toImage();
    // Column 1 at half height is left of the words, where the ring's stroke passes and no letter
    // would confuse the comparison.
    EXPECT_NE(focused.pixelColor(1, link->height() / 2), unfocused.pixelColor(1, link->height() / 2))
        << "the focus ring shows around the words";
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(pressed, 3);
    QTest::keyClick(link, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(pressed, 3);

    // A link to an address that does not parse opens nothing and tells no address.
    QAccessibleInterface* web = QAccessible::queryAccessibleInterface(address);
    EXPECT_EQ(web->role(), QAccessible::Link);
    EXPECT_TRUE(web->text(QAccessible::Value).isEmpty());
    // The label of such a link is drawn in the dimmed colour, so it does not look like one that
    // can be opened.
    EXPECT_EQ(address->palette().color(QPalette::WindowText), qColor(Theme::dimmed));
}

// Room for the ring beside the words has to come from the widget itself, because the page may set
// its side margins to nothing. The test sets them to 0 and looks for the ring's strokes left and
// right of the link.
TEST(LinkedWords, TheFocusRingIsWholeAroundTheLinkWhateverMarginsThePageGives)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* words = new LinkedWords(QStringLiteral("Copy the connect line"), QStringLiteral(" and paste it."), [] {});
    // A page that sets the paragraph flush with its card, as the connect card does.
    words->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(words);
    window.resize(400, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    const QImage unfocused = words->grab().toImage();
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(words->hasFocus());
    const QImage focused = words->grab().toImage();
    const QRect link = words->linkRect();
    // The room kept for the ring at the sides must not be added at the top, so the words start
    // exactly where the page's 12 points end.
    EXPECT_EQ(link.top(), 12) << "the page's own margins above and below stand";
    const int middle = link.center().y();
    // The ring's strokes lie just outside the words, on both sides, and inside the view that draws them.
    for (const int x : {link.left() - 2, link.right() + 3}) {
        // The bounds are checked first because a pixel outside an image has no valid colour to
        // compare.
        ASSERT_GE(x, 0);
        ASSERT_LT(x, focused.width());
        EXPECT_NE(focused.pixelColor(x, middle), unfocused.pixelColor(x, middle)) << x;
    }
}

// Opens a menu with one two-line row, inspects and clicks the row while the menu runs, and reads
// the recorded results after it has closed.
TEST(PaletteMenu, ADetailRowShowsItsSecondLineUnderTheTitleAndIsChosenByAClick)
{
    QWidget anchor;
    anchor.resize(100, 30);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    bool chosen = false;
    bool closed = false;
    // Both measurements start at 0, so if the menu never opens or has no such row, the
    // expectations below fail and do not pass by accident.
    int rowHeight = 0;
    int lowInk = 0;
    // The look and the click happen inside the menu's own loop.
    QTimer probe;
    // The probe is armed before `show`, since the menu's own loop leaves the test no other moment
    // to act on it.
    whenMenuOpens(probe, [&](QMenu& menu) {
        auto* action = qobject_cast<QWidgetAction*>(menu.actions().value(0));
        QWidget* row = action ? action->defaultWidget() : nullptr;
        if (!row) {
            // Without a row there is nothing to click, and the menu has to be closed here or its
            // loop would go on waiting.
            menu.close();
            return;
        }
        rowHeight = row->height();
        // The subtitle's ink lies under the title, on a line of its own.
        const QImage shown = row->grab().toImage();
        // Starts two rows below the middle to stay clear of the title. Pixels lighter than 0.35
        // count as ink, which works because the text is lighter than the row it stands on.
        for (int y = shown.height() / 2 + 2; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixelColor(x, y).lightnessF() > 0.35)
                    ++lowInk;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    });
    PaletteMenu::show(
        {PaletteMenu::DetailRow{QStringLiteral("Bo"), QStringLiteral("/src/app"), true, [&] { chosen = true; }}},
        &anchor, [&] { closed = true; });
    // The callbacks hold references to this test's locals, so it must not go on to its end before
    // the menu has closed.
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_GE(rowHeight, 36);
    EXPECT_GT(lowInk, 10);
    EXPECT_TRUE(chosen);
}

// Two checks in one: how wide a page's column gets, and how a label too long for its place is
// drawn.
TEST(WindowParts, TheColumnFillsUpToTheReadingWidthAndLabelsEndInAnEllipsis)
{
    // A container of 900 is wider than the reading width, so the column stops at 680, while one of
    // 500 is filled completely.
    for (const auto& [container, column] : {std::pair{900, 680}, std::pair{500, 500}}) {
        QWidget holder;
        QVBoxLayout* stack = WindowParts::pageStack({WindowParts::label(QStringLiteral("short"))}, &holder);
        holder.resize(container, 300);
        holder.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(stack->parentWidget()->width(), column) << container;
        // A column narrower than its container stays at the left edge and is not centred.
        EXPECT_EQ(stack->parentWidget()->x(), 0);
    }

    const QString caption = QStringLiteral("a01 · Mousepad — notes.txt · “") + QString(40, QLatin1Char('w')) +
                            QStringLiteral(" and then this whole sentence that was said while drawing”");
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    QLabel* label = WindowParts::label(caption);
    layout->addWidget(label);
    holder.resize(300, 60);
    holder.show();
    QCoreApplication::processEvents();
    // The layout asks for this minimum, so a label that reported its full text width would force
    // the window wider than the page.
    EXPECT_LT(holder.minimumSizeHint().width(), 100) << "a long label does not widen what holds it";
    EXPECT_LE(label->width(), 300);
    EXPECT_EQ(label->text(), caption) << "its text stays whole; only the drawing is cut";
    // The drawing is the text cut at a word's letter and ended in an ellipsis, as a label holding just that shorter
    // text draws it: neither cut off mid-glyph at the edge nor overflowing it.
    const QString elided = label->fontMetrics().elidedText(caption, Qt::ElideRight, label->contentsRect().width());
    ASSERT_TRUE(elided.endsWith(QStringLiteral("…")));
    // The control copies font, palette, alignment, margins and size, because a difference in any
    // of them would shift or recolour the glyphs and count as a mismatch.
    QLabel plain(elided);
    plain.setFont(label->font());
    plain.setPalette(label->palette());
    plain.setAlignment(label->alignment());
    plain.setContentsMargins(label->contentsMargins());
    plain.resize(label->size());
    const QImage shown = label->grab().toImage();
    const QImage expected = plain.grab().toImage();
    // The loop below reads both images at the same coordinates, so their sizes have to agree
    // before it starts.
    ASSERT_EQ(shown.size(), expected.size());
    // Ink is whatever differs from the ground; the two drawings may differ by a shade at a glyph's edge, never by
    // a glyph.
    const QRgb ground = expected.pixel(0, 0);
    // Adds up the differences of the three channels. Values of 10 and 18 in all three give 24,
    // which is still not counted, because the limit used below is "more than 24".
    const auto apart = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    int differing = 0, inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            inked += apart(expected.pixel(x, y), ground) > 24;
            differing += apart(shown.pixel(x, y), expected.pixel(x, y)) > 24;
        }
    // Guards the next check: two blank images would not differ anywhere and would pass it without
    // having shown a word.
    EXPECT_GT(inked, 100);
    // Up to about 2 percent of the inked pixels may differ: with 1000 inked pixels the limit is
    // 20, so 19 still pass.
    EXPECT_LT(differing, inked / 50) << "the drawing is the elided text";
}

// Four short lines separated by line breaks are set in two styles, and the label's height must
// come to four of the style's lines and not to the font's own spacing.
TEST(WindowParts, AWrappingTextKeepsItsStylesLineHeight)
{
    for (const auto style : {TextStyle::reading, TextStyle::body}) {
        QLabel label;
        label.setFont(tolva::font(style));
        WindowParts::setWrappingText(label, QStringLiteral("one\ntwo\nthree\nfour"), lineHeight(style));
        // At a width of 400 none of the four words wraps, so the height stands for exactly four
        // lines. The margin of 3 below takes up rounding.
        const int height = label.heightForWidth(400);
        EXPECT_NEAR(height, 4 * lineHeight(style), 3) << size(style);
        EXPECT_EQ(label.accessibleName(), QStringLiteral("one\ntwo\nthree\nfour"));
    }
}

namespace {

/// The first and last rows of `image` that hold ink.
std::pair<int, int> inkRows(const QImage& image)
{
    // Both stay at -1 when no row holds ink, which callers have to rule out before they use the
    // numbers.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 96) {
                // The top is set once, at the first inked row, while the bottom moves on with each
                // further one. One inked pixel settles a row, so the rest of it is skipped. The
                // alpha limit of 96 out of 255 passes over the faint fringe of smoothed edges.
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

} // namespace

// Draws capitals into a transparent image and finds the rows they cover, then compares these with
// a baseline worked out from the font's metrics.
TEST(LineLabel, CentresItsGlyphsInTheLineBoxOfItsStyle)
{
    for (TextStyle style : {TextStyle::display, TextStyle::reading, TextStyle::heading, TextStyle::caption}) {
        const QFont font = tolva::font(style);
        // The letter H has flat ends and no descender, so its lowest ink marks the baseline and
        // its highest the cap height. The label has no parent, so the test deletes it at the end
        // of the round.
        QLabel* label = WindowParts::lineLabel(QStringLiteral("HHHH"), font, lineHeight(style));
        label->adjustSize();
        EXPECT_EQ(label->height(), int(std::ceil(lineHeight(style))));
        QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Leaving out the window background flag keeps the ground transparent, so that alpha alone
        // tells the glyphs apart.
        label->render(&image, {}, {}, QWidget::DrawChildren);
        const auto [top, bottom] = inkRows(image);
        ASSERT_GE(top, 0);
        // Capitals stand on the baseline, which sits where the font's own box is centred in the line box.
        const QFontMetricsF metrics(font);
        // What the line box has beyond the font's ascent and descent. It is negative when the
        // font's own box is higher than the line.
        const double room = lineHeight(style) - (metrics.ascent() + metrics.descent());
        EXPECT_EQ(WindowParts::baselineOffset(font, lineHeight(style)), int(std::round(room / 2)));
        // The distance from the top of the line box. With a line of 40, an ascent of 24 and a
        // descent of 8, the room is 8, half of it 4, and the baseline sits at 40 - 8 - 4 = 28.
        const double baseline = lineHeight(style) - metrics.descent() - std::round(room / 2);
        // `bottom` is the index of the last inked row, so that row's lower edge, where the
        // baseline runs, is one further down.
        EXPECT_NEAR(bottom + 1, baseline, 1.0) << int(style);
        EXPECT_NEAR(top, baseline - metrics.capHeight(), 1.5) << int(style);
        delete label;
    }
}

// The line height is built from the font's own box, so the spare room is exactly 3, -3 or 0
// whatever font is loaded. Halved, that is 1.5, -1.5 and 0, which round to 2, -2 and 0.
TEST(LineLabel, RoundsTheOffsetHalvesAwayFromZero)
{
    const QFont font = tolva::font(TextStyle::body);
    const QFontMetricsF metrics(font);
    const double box = metrics.ascent() + metrics.descent();
    EXPECT_EQ(WindowParts::baselineOffset(font, box + 3), 2);
    EXPECT_EQ(WindowParts::baselineOffset(font, box - 3), -2);
    EXPECT_EQ(WindowParts::baselineOffset(font, box), 0);
}

// Follows a scroll area from a page that fits to one that overflows, and then through wheel,
// pointer and direct use of the scroller. The content's width is taken once at the start and must
// not change when scrolling becomes possible.
TEST(OverlayScrollView, TheScrollerFloatsInTheGutterAndTheContentKeepsItsWidth)
{
    QWidget window;
    window.resize(400, 300);
    auto* area = new OverlayScrollView(Look::paneInset);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* first = new QLabel(QStringLiteral("row"));
    first->setFixedHeight(40);
    column->addWidget(first);
    area->setWidget(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitUntil([&] { return content->width() > 0; }));
    const int shortWidth = content->width();
    // The gutter is set aside even while nothing can scroll, which is why the width need not
    // change later.
    EXPECT_EQ(shortWidth, 400 - Look::paneInset);
    EXPECT_FALSE(area->scroller()->isVisible());

    // The page grows taller than the view: it can scroll now, and its rows keep their width.
    for (int i = 0; i < 30; ++i) {
        auto* row = new QLabel(QStringLiteral("more"));
        row->setFixedHeight(40);
        column->addWidget(row);
    }
    // The scroll range grows once the layout has handled the new rows, so the test waits for it
    // before it reads widths.
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(content->width(), shortWidth);
    // Being able to scroll does not bring the scroller up; that takes a wheel turn or the pointer.
    EXPECT_FALSE(area->scroller()->isVisible());

    // A wheel turn over the page scrolls it and brings the scroller up, beside the content; it goes away after.
    // (A wheel event sent from here goes to the view itself: only the window system's own events climb to it.)
    const QPoint at = first->mapTo(area->viewport(), first->rect().center());
    // An angle of -120 is one notch of an ordinary wheel, turned to move the page down, so the
    // scroll bar's value has to rise from 0.
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(area->scroller()->isVisible());
    // The floating scroller mirrors the area's own scroll bar, which holds the real position.
    EXPECT_EQ(area->scroller()->value(), area->verticalScrollBar()->value());
    EXPECT_GE(area->scroller()->geometry().left(), area->viewport()->geometry().right());
    // `right()` is the last column inside, so width - 1 means the scroller ends flush with the
    // area's edge.
    EXPECT_EQ(area->scroller()->geometry().right(), area->width() - 1);
    EXPECT_EQ(content->width(), shortWidth);
    ASSERT_TRUE(waitUntil([&] { return !area->scroller()->isVisible(); }));

    // The pointer coming over the page shows it too, and it hides after the pointer has gone.
    QTest::mouseMove(&window, QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return area->scroller()->isVisible(); }));
    // The leave event is sent by hand to the area, since moving the real pointer out of the window
    // is not something the test can count on.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(area, &leave);
    ASSERT_TRUE(waitUntil([&] { return !area->scroller()->isVisible(); }));

    // Moving the scroller scrolls the page.
    area->scroller()->setValue(area->scroller()->maximum());
    // The link works both ways: the wheel moved the scroller through the scroll bar, and here the
    // scroller moves the scroll bar to its end.
    EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
}
