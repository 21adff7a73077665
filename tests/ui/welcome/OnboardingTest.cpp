#include "../window/Fakes.h"

#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "ui/welcome/Onboarding.h"
#include "ui/window/PermissionRows.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;

namespace {

/// Waits until every check of `permissions` asked so far has been answered on the main thread: the checks run
/// one after another, and their answers arrive in the same order.
void settle(Permissions& permissions)
{
    bool answered = false;
    checkPermissions(permissions, [&](const Grants&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
}

class OnboardingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::overrideStandard(&store);
        Settings::setSaveDirPath(library());
        ASSERT_TRUE(Files::makeFolder(library()));
        guide.setPermissions(&permissions);
    }
    void TearDown() override
    {
        settle(permissions);
        SettingsStore::overrideStandard(nullptr);
    }
    Path library() const { return dir.file(QStringLiteral("Library")); }

    TempDir dir;
    SettingsStore store{dir.file(QStringLiteral("settings.json"))};
    FakePermissions permissions;
    Onboarding guide;
};

} // namespace

TEST_F(OnboardingTest, AtLaunchAFinishedGuideShowsOnlyMissingPermissions)
{
    struct Case {
        bool mic, ax, screen;
        bool shown;
    };
    // Window capture is wanted only for marks: its absence alone does not bring the guide back.
    const Case cases[] = {
        {true, true, true, false}, {true, true, false, false}, {false, true, true, true}, {true, false, true, true}};
    for (const Case& c : cases) {
        Onboarding fresh;
        FakePermissions granted;
        granted.mic = c.mic;
        granted.ax = c.ax;
        granted.screen = c.screen;
        fresh.setPermissions(&granted);
        Settings::setOnboardingDone(true);
        fresh.showAtLaunch();
        settle(granted);
        EXPECT_EQ(fresh.visible(), c.shown) << c.mic << c.ax << c.screen;
        if (c.shown) {
            EXPECT_EQ(fresh.step(), Onboarding::Step::permissions);
            EXPECT_TRUE(fresh.permissionsOnly());
            EXPECT_FALSE(fresh.dockedClick());
            // Closing it there does not undo or redo anything: the guide stays finished.
            fresh.window()->close();
            EXPECT_TRUE(Settings::onboardingDone());
        }
        // The rows the guide shows check again; that ends before the fake does.
        settle(granted);
    }
}

TEST_F(OnboardingTest, CapturesAlreadyInTheLibraryMarkTheGuideDoneOnce)
{
    writeCapture(library(), QStringLiteral("2025-03-07_091502.tolva"), QStringLiteral("hello"));
    guide.showAtLaunch();
    EXPECT_FALSE(guide.visible());
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_TRUE(Settings::onboardingJudged());

    // The test for captures runs once: an unfinished guide later resumes at its stored step.
    Settings::setOnboardingDone(false);
    Settings::setOnboardingStep(QStringLiteral("draw"));
    Onboarding again;
    again.setPermissions(&permissions);
    again.showAtLaunch();
    EXPECT_TRUE(again.visible());
    EXPECT_EQ(again.step(), Onboarding::Step::draw);
}

TEST_F(OnboardingTest, AFreshHomeWalksEveryStepAndRemembersWhereItIs)
{
    guide.showAtLaunch();
    ASSERT_TRUE(guide.visible());
    EXPECT_EQ(guide.step(), Onboarding::Step::permissions);
    EXPECT_FALSE(guide.dockedClick());
    guide.advance();
    EXPECT_EQ(guide.step(), Onboarding::Step::talk);
    EXPECT_EQ(Settings::onboardingStep(), QStringLiteral("talk"));
    EXPECT_TRUE(guide.dockedClick());

    guide.captureChanged(Onboarding::CaptureChange::other);
    EXPECT_FALSE(guide.heardCapture());
    guide.captureChanged(Onboarding::CaptureChange::starting);
    EXPECT_TRUE(guide.heardCapture());

    guide.advance();
    EXPECT_EQ(guide.step(), Onboarding::Step::draw);
    EXPECT_TRUE(guide.dockedClick());
    guide.advance();
    EXPECT_EQ(guide.step(), Onboarding::Step::shape);
    EXPECT_FALSE(guide.dockedClick());
    guide.advance();
    EXPECT_FALSE(guide.visible());
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_FALSE(Settings::onboardingStep().has_value());
}

TEST_F(OnboardingTest, ClosingTheGuideEndsItAndItIsBroughtForwardOnlyWhileVisible)
{
    EXPECT_FALSE(guide.bringForwardIfOpen(QStringLiteral("status menu")));
    Settings::setOnboardingStep(QStringLiteral("unknown"));
    guide.showAtLaunch();
    EXPECT_EQ(guide.step(), Onboarding::Step::permissions);
    EXPECT_TRUE(guide.bringForwardIfOpen(QStringLiteral("status menu")));
    guide.window()->close();
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_FALSE(guide.bringForwardIfOpen(QStringLiteral("status menu")));
    EXPECT_FALSE(guide.dockedClick());
}

TEST_F(OnboardingTest, TheLumoDocksWhileTheGuideShowsItsStepsButNotForPermissionsAlone)
{
    std::vector<bool> docks;
    std::function<bool()> clicks;
    guide.dockLumo = [&](QWidget* host, std::function<bool()> filter) {
        docks.push_back(host != nullptr);
        if (host) {
            EXPECT_EQ(host->window(), guide.window());
            clicks = std::move(filter);
        }
    };
    guide.showAtLaunch();
    // The lumo's dots gather in the window first; the lumo docks where they come to rest.
    auto* gathering = guide.window()->findChild<QWidget*>(QStringLiteral("gatheringLumo"));
    ASSERT_NE(gathering, nullptr);
    EXPECT_TRUE(gathering->isVisible());
    EXPECT_TRUE(docks.empty());
    ASSERT_TRUE(waitUntil([&] { return !docks.empty(); }));
    ASSERT_EQ(docks, std::vector<bool>{true});
    EXPECT_TRUE(waitUntil([&] { return !guide.window()->findChild<QWidget*>(QStringLiteral("gatheringLumo")); }));
    // A click on the docked lumo starts a capture on the talk and draw steps only.
    EXPECT_FALSE(clicks());
    guide.advance();
    EXPECT_TRUE(clicks());
    guide.advance();
    guide.advance();
    EXPECT_FALSE(clicks());
    guide.finish();
    EXPECT_EQ(docks, (std::vector<bool>{true, false}));

    Onboarding permissionsAlone;
    FakePermissions missing;
    missing.mic = false;
    permissionsAlone.setPermissions(&missing);
    int calls = 0;
    permissionsAlone.dockLumo = [&](QWidget*, std::function<bool()>) { ++calls; };
    permissionsAlone.showAtLaunch();
    settle(missing);
    ASSERT_TRUE(permissionsAlone.permissionsOnly());
    permissionsAlone.window()->hide();
    EXPECT_EQ(calls, 0);
    settle(missing);
}

TEST_F(OnboardingTest, TheDrawStepLandsEveryMarkOfTheTakeSideBySide)
{
    guide.showAtLaunch();
    guide.advance();
    guide.advance();
    ASSERT_EQ(guide.step(), Onboarding::Step::draw);
    QApplication::setActiveWindow(guide.window());
    ASSERT_TRUE(waitUntil([&] { return guide.window()->isActiveWindow(); }));
    auto landing = guide.ownStop();
    ASSERT_TRUE(landing);
    EXPECT_FALSE(landing->pastes);

    QList<Path> marks;
    for (const auto& [name, color] : {std::pair{"a01.png", Qt::red}, std::pair{"a02.png", Qt::blue}}) {
        QImage image(200, 120, QImage::Format_RGB32);
        image.fill(color);
        marks << dir.file(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(marks.back()));
    }
    landing->land(QString(), marks);
    const auto* drawing = guide.window()->findChild<QLabel*>(QStringLiteral("drawing"));
    ASSERT_NE(drawing, nullptr);
    const QImage shown = drawing->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const int middle = shown.height() / 2;
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 4, middle)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(shown.width() * 3 / 4, middle)), QColor(Qt::blue));
}
