// On the test desktop, with the real X server, window manager and permission checks: a fresh home walks through
// the welcome, then finds a capture by search on the captures page. Clicks and typing go through the X server.
// With TOLVA_SHOTS set to a folder, a screenshot of every step and page is left there.
#include "DesktopSteps.h"
#include "Fakes.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "linux/permissions/LinuxPermissions.h"
#include "settings/Settings.h"
#include "shaping/LocalModel.h"
#include "support/DesktopApp.h"
#include "support/Waiting.h"
#include "ui/kit/PaletteButton.h"
#include "ui/welcome/Onboarding.h"
#include "ui/window/CapturesPage.h"
#include "ui/window/TolvaWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;

namespace {

PaletteButton* button(QWidget* window, const QString& title) { return visibleButton<PaletteButton>(window, title); }

} // namespace

TEST(WindowDesktopTest, AFreshHomeWalksTheWelcomeThenFindsACaptureBySearch)
{
    ASSERT_TRUE(onTestDesktop());
    ASSERT_FALSE(Settings::onboardingDone());
    LinuxPermissions permissions;
    FakeTrash trash;

    Onboarding& guide = Onboarding::shared();
    guide.setPermissions(&permissions);
    guide.showAtLaunch();
    QWidget* welcome = guide.window();
    ASSERT_TRUE(exposed(welcome));
    EXPECT_EQ(guide.step(), Onboarding::Step::permissions);
    shoot(QStringLiteral("welcome-1-permissions"));

    const std::pair<Onboarding::Step, const char*> walk[] = {{Onboarding::Step::talk, "welcome-2-talk"},
                                                             {Onboarding::Step::draw, "welcome-3-draw"},
                                                             {Onboarding::Step::shape, "welcome-4-shape"}};
    for (const auto& [step, shot] : walk) {
        ASSERT_TRUE(click(button(welcome, QStringLiteral("Continue"))));
        ASSERT_TRUE(waitUntil([&, step = step] { return guide.step() == step; })) << shot;
        EXPECT_EQ(Settings::onboardingStep(), Onboarding::rawValue(step));
        shoot(QString::fromLatin1(shot));
    }
    // Without the capture controller the talk and draw steps land nothing; the choice of a model ends the guide.
    ASSERT_TRUE(click(button(welcome, QStringLiteral("On this computer"))));
    ASSERT_TRUE(waitUntil([&] { return !welcome->isVisible(); }));
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_EQ(Settings::shapeModel(), ShapeModel::local);

    ASSERT_TRUE(Files::makeFolder(Settings::saveDirURL()));
    writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-07_091502.tolva"),
                 QStringLiteral("Move the save button to the right of the form"));
    writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-08_101500.tolva"),
                 QStringLiteral("Remind me to water the plants"));

    LocalModel model(Paths::join(Paths::cacheHome(), QStringLiteral("shape-model")));
    TolvaWindow::Services services;
    services.localModel = &model;
    services.platform.trash = &trash;
    services.platform.permissions = &permissions;
    TolvaWindow window(std::move(services));
    window.welcomeFirst = [](const QString& reason) { return Onboarding::shared().bringForwardIfOpen(reason); };
    window.open(QStringLiteral("status menu"));
    ASSERT_TRUE(exposed(window.window()));
    CapturesPage& captures = *window.capturesPage();
    ASSERT_TRUE(waitUntil([&] { return captures.model().rowCount() == 2; }));
    shoot(QStringLiteral("window-captures"));

    ASSERT_TRUE(click(captures.searchField()));
    ASSERT_TRUE(waitUntil([&] { return captures.searchField()->hasFocus(); }));
    ASSERT_TRUE(xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("save button")}));
    ASSERT_TRUE(waitUntil([&] { return captures.model().rowCount() == 1; }));
    EXPECT_TRUE(captures.model()
                    .data(captures.model().index(0), CaptureListModel::folderRole)
                    .toString()
                    .endsWith(QStringLiteral("2025-03-07_091502.tolva")));
    shoot(QStringLiteral("window-captures-search"));

    // The found capture opens with a click on its row.
    QListView* list = captures.list();
    const QRect row = list->visualRect(captures.model().index(0));
    ASSERT_TRUE(clickAt(list->viewport()->mapToGlobal(row.center())));
    ASSERT_TRUE(waitUntil([&] { return window.page().kind == WindowPage::Kind::capture; }));
    EXPECT_TRUE(window.page().capture.endsWith(QStringLiteral("2025-03-07_091502.tolva")));
    shoot(QStringLiteral("window-capture"));

    const std::pair<WindowPage, const char*> pages[] = {
        {WindowPage::of(WindowPage::Top::agents), "window-agents"},
        {WindowPage::of(WindowPage::Top::dictionary), "window-dictionary"},
        {WindowPage::of(WindowPage::Top::shape), "window-shape"},
        {WindowPage::howItWorks(), "window-how-it-works"},
        {WindowPage::ofSettings(SettingsPanel::Section::general), "settings-general"},
        {WindowPage::ofSettings(SettingsPanel::Section::voice), "settings-voice"},
        {WindowPage::ofSettings(SettingsPanel::Section::drawing), "settings-drawing"},
        {WindowPage::ofSettings(SettingsPanel::Section::shortcuts), "settings-shortcuts"},
        {WindowPage::ofSettings(SettingsPanel::Section::permissions), "settings-permissions"},
        {WindowPage::ofSettings(SettingsPanel::Section::about), "settings-about"},
    };
    for (const auto& [page, shot] : pages) {
        window.open(page, QStringLiteral("test"));
        EXPECT_EQ(window.page(), page);
        shoot(QString::fromLatin1(shot));
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    tolva::Log::flush();
    tolva::SerialQueue::stopAll();
    return status;
}
