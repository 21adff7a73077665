// Keys changed on the settings page of the whole program, built as at launch, on the test desktop: the new start
// key and the new pen key work at once, and the old ones do nothing, without a new launch. The menus are opened
// and chosen from with clicks through the X server, the keys pressed through XTEST.
#include "app/AppDelegate.h"
#include "settings/Settings.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/WidgetHands.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/window/TolvaWindow.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

int logged(const QString& text) { return static_cast<int>(logText().count(text)); }

/// Opens the pop-up menu of the visible button `title` in `window` and clicks its row that begins with `row`.
/// The menu runs a loop of its own until it is answered, so the row is clicked from a timer inside that loop.
bool choose(QWidget* window, const QString& title, const QString& row)
{
    bool clicked = false, chosen = false;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMenu* menu = PaletteMenu::current();
        if (clicked || !menu || !menu->isVisible())
            return;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(row)) {
                clicked = true;
                chosen = clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
                return;
            }
    });
    look.start();
    if (!click(visibleButton<PaletteButton>(window, title)))
        return false;
    return waitUntil([&] { return clicked && !(PaletteMenu::current() && PaletteMenu::current()->isVisible()); }) &&
           chosen;
}

/// A ring dragged with `modifier` held, as the pen is used.
bool ringWith(const QString& modifier, QPoint centre)
{
    QStringList steps{QStringLiteral("keydown"),   modifier,
                      QStringLiteral("mousemove"), QString::number(centre.x() + 80),
                      QString::number(centre.y()), QStringLiteral("mousedown"),
                      QStringLiteral("1")};
    for (int step = 1; step <= 24; ++step) {
        const double angle = step * 2 * M_PI / 24;
        steps << QStringLiteral("mousemove") << QString::number(int(centre.x() + 80 * std::cos(angle)))
              << QString::number(int(centre.y() + 50 * std::sin(angle))) << QStringLiteral("sleep")
              << QStringLiteral("0.02");
    }
    steps << QStringLiteral("mouseup") << QStringLiteral("1") << QStringLiteral("keyup") << modifier;
    return xdotool(steps);
}

} // namespace

TEST(KeysInTheSettings, AChangedStartKeyAndPenKeyWorkWithoutANewLaunch)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    Settings::setOnboardingDone(true);
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil(
        [] { return logged(QStringLiteral("hold-key: Right Ctrl, hold to capture Right Ctrl, draw on Ctrl")) > 0; },
        30s))
        << logText().toStdString();

    TolvaWindow& window = *delegate.window();
    window.open(WindowPage::ofSettings(SettingsPanel::Section::shortcuts), QStringLiteral("test"));
    ASSERT_TRUE(exposed(window.window()));
    ASSERT_TRUE(choose(window.window(), QStringLiteral("Right Ctrl"), QStringLiteral("Alt")));
    ASSERT_TRUE(waitUntil([] { return logged(QStringLiteral("hold-key: Alt, hold to capture Shortcut")) > 0; }))
        << logText().toStdString();
    EXPECT_EQ(Settings::holdKey(), HoldKey::option);

    window.open(WindowPage::ofSettings(SettingsPanel::Section::drawing), QStringLiteral("test"));
    ASSERT_TRUE(choose(window.window(), QStringLiteral("Ctrl"), QStringLiteral("Shift")));
    ASSERT_TRUE(waitUntil([] {
        return logged(QStringLiteral("hold-key: Alt, hold to capture Shortcut, draw on Shift")) > 0;
    })) << logText().toStdString();
    window.window()->hide();

    // Right Ctrl, the start key of the launch, starts nothing any more; a tap of Alt starts a capture.
    const int tapped = logged(QStringLiteral("hold-key: start key tapped"));
    const int holds = logged(QStringLiteral("hold-key: hold down"));
    const int samples = logged(QStringLiteral("dictation: first sample"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl, QStringLiteral("sleep"), QStringLiteral("0.3"),
                         QStringLiteral("key"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("hold-key: start key tapped")) == tapped + 1; }))
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("hold-key: hold down")), holds) << "Right Ctrl started nothing";
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("dictation: first sample")) > samples; }, 30s))
        << logText().toStdString();

    // While it runs, the left Ctrl key draws nothing; Shift, the new pen key, draws.
    const int strokes = logged(QStringLiteral("pen: stroke"));
    const QPoint middle(600, 400);
    ASSERT_TRUE(ringWith(leftCtrl, middle));
    ASSERT_TRUE(ringWith(QStringLiteral("shift"), middle));
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("pen: stroke")) > strokes; })) << logText().toStdString();
    screenshot(QStringLiteral("keys-settings-shift-pen"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("hold-key: start key tapped")) == tapped + 2; }))
        << logText().toStdString();
    EXPECT_EQ(logged(QStringLiteral("pen: stroke")), strokes + 1) << "only the Shift ring was a stroke";

    // Ctrl+V pastes in every program: recorded as the start and stop shortcut, it is refused and nothing changes.
    const KeyCombo before = Settings::shortcut(Shortcut::dictate);
    window.open(WindowPage::ofSettings(SettingsPanel::Section::shortcuts), QStringLiteral("test"));
    ASSERT_TRUE(exposed(window.window()));
    ASSERT_TRUE(click(visibleButton<PaletteButton>(window.window(), QStringLiteral("Tap to capture"))));
    const auto listening = [&] { return window.window()->findChild<ListeningCap*>(QStringLiteral("listening")); };
    ASSERT_TRUE(waitUntil([&] { return listening() && listening()->isVisible(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(waitUntil([&] { return listening() && listening()->text() == u"The desktop uses that one"; }))
        << (listening() ? listening()->text().toStdString() : std::string("no longer listening"));
    screenshot(QStringLiteral("keys-settings-ctrl-v-refused"));
    EXPECT_EQ(Settings::shortcut(Shortcut::dictate).stored(), before.stored());
    EXPECT_EQ(logged(QStringLiteral("settings: Tap to capture set to")), 0);
    // The next chord is still listened for, and one of its own is taken.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+d")}));
    ASSERT_TRUE(waitUntil([] { return logged(QStringLiteral("settings: Tap to capture set to Ctrl+Alt+D")) == 1; }))
        << logText().toStdString();
    delegate.applicationWillTerminate();
}
