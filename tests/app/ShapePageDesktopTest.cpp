// The Shape page in the whole program, on the test desktop: picking the model on this computer starts its helper
// at once, before any take asks for it, and picking another engine stops it.
#include "../shaping/InstalledModel.h"

#include "app/AppDelegate.h"
#include "settings/Settings.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/MenuHands.h"
#include "support/WidgetHands.h"
#include "ui/kit/PaletteButton.h"
#include "ui/window/TolvaWindow.h"

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

/// Picks `title` from the page's engine menu.
bool pickEngine(QWidget* page, const QString& title)
{
    const auto picked = pickOnceShown(title);
    return click(visibleButton<PaletteButton>(page, QStringLiteral("Engine"))) && waitUntil([&] { return *picked; });
}

} // namespace

TEST(ShapePageDesktopTest, PickingTheModelOnThisComputerStartsItsHelperAtOnce)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    const auto folder = installTestModel(QStringLiteral("lumo-1-mini-test"));
    ASSERT_TRUE(folder) << "run scripts/install-deps to prepare the test model";
    Settings::setOnboardingDone(true);
    Settings::setShapeLocalModel(QStringLiteral("lumo-1-mini-test"));
    Settings::setShapeModel(ShapeModel::none);

    const LogSince launched;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    TolvaWindow& window = *delegate.window();
    window.open(WindowPage::of(WindowPage::Top::shape), QStringLiteral("test"));
    QWidget* page = window.window();
    ASSERT_TRUE(exposed(page));
    // Shaping is off: nothing runs the model.
    EXPECT_FALSE(helperRunsFrom(*folder));

    ASSERT_TRUE(pickEngine(page, QStringLiteral("On this computer")));
    EXPECT_EQ(Settings::shapeModel(), ShapeModel::local);
    EXPECT_TRUE(waitUntil([&] { return helperRunsFrom(*folder); }, 20s)) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini starting from lumo-1-mini-test")));
    screenshot(QStringLiteral("window-shape-local"));

    ASSERT_TRUE(pickEngine(page, QStringLiteral("Off")));
    EXPECT_TRUE(waitUntil([&] { return !helperRunsFrom(*folder); }, 20s)) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("shape: lumo-1-mini stopped (not picked)")));
    // The program's own end does not wait for the speech model's first reading; this test's end would.
    EXPECT_TRUE(launched.waitFor(QStringLiteral("speech: ready in"), 1, 120s));
    delegate.applicationWillTerminate();
}
