// The lumo's farewell at the end of the welcome guide, in the whole program built as at launch on the test
// desktop: the lumo docked in the guide leaves it, and its dots scatter from where it was before the window goes.
#include "app/AppDelegate.h"
#include "settings/Settings.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Person.h"
#include "support/Waiting.h"
#include "ui/lumo/GatheringLumo.h"
#include "ui/lumo/SphereLayerView.h"
#include "ui/welcome/Onboarding.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

int logged(const QString& text) { return static_cast<int>(logText().count(text)); }

} // namespace

TEST(LumoFarewell, AtTheGuidesEndTheDotsMoveOnFromTheDockedLumoAndScatterBeforeTheWindowGoes)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    // A fresh home: the guide opens at launch, and the lumo docks in it once its dots have gathered.
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    Onboarding& guide = Onboarding::shared();
    ASSERT_TRUE(waitUntil([&] { return guide.visible(); }, 30s)) << logText().toStdString();
    ASSERT_TRUE(waitUntil([] { return logged(QStringLiteral("sphere: docked in the welcome")) == 1; }, 30s))
        << logText().toStdString();
    while (guide.step() != Onboarding::Step::shape)
        guide.advance();
    ASSERT_TRUE(guide.visible());

    // The last step's end.
    guide.advance();
    EXPECT_TRUE(Settings::onboardingDone());
    QPointer<GatheringLumo> farewell = guide.window()->findChild<GatheringLumo*>(QStringLiteral("farewellLumo"));
    ASSERT_TRUE(farewell);
    EXPECT_TRUE(guide.visible()) << "the window stays for the farewell";
    EXPECT_EQ(logged(QStringLiteral("sphere: undocked")), 1) << "the lumo itself has left the window";
    // Its dots go on from the docked lumo's moment, seconds into the launch, not from a clock of their own.
    EXPECT_GT(farewell->light()->field().clock, 1.0);
    screenshot(QStringLiteral("lumo-farewell"));
    ASSERT_TRUE(waitUntil([&] { return farewell && farewell->light()->field().arrival.value_or(1) < 0.5; }));

    // Once the dots are gone, the view and the window go.
    ASSERT_TRUE(waitUntil([&] { return !farewell && !guide.visible(); }, 10s));
    EXPECT_EQ(logged(QStringLiteral("onboarding: closed")), 0) << "finishing is no closing";
    delegate.applicationWillTerminate();
}
