/*
 * Runs the first-run guide with real widgets, while settings, library and permissions come from a
 * temporary folder and a fake. The fixture puts its own settings store in place before a test and
 * takes it away afterwards, so what a guide remembers can be read back through Settings, and a
 * second guide in the same test acts as a later launch. Permission checks are answered later on
 * the main thread, so tests settle them before reading their outcome and before the fake they ask
 * is destroyed. The rest follows the steps in order, permissions, talk, draw and shape, and looks
 * at what the window shows.
 */
#include "../LayoutFaults.h"
#include "../PageLooks.h"
#include "../ServedModel.h"
#include "../window/Fakes.h"

#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeRunner.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "ui/kit/PaletteButton.h"
#include "ui/welcome/Onboarding.h"
#include "ui/window/PermissionRows.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

/// Waits until every check of `permissions` asked so far has been answered on the main thread: the checks run
/// one after another, and their answers arrive in the same order.
void settle(Permissions& permissions)
{
    // The question asked here queues behind earlier ones, so its answer proves that theirs have
    // arrived too. A timeout fails the test but leaves only this function, not the caller.
    bool answered = false;
    checkPermissions(permissions, [&](const Grants&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
}

class OnboardingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is replaced first, so that the library path set next is written to the
        // temporary settings and not to the person's own.
        SettingsStore::overrideStandard(&store);
        Settings::setSaveDirPath(library());
        ASSERT_TRUE(Files::makeFolder(library()));
        guide.setPermissions(&permissions);
    }
    void TearDown() override
    {
        // Checks still under way ask the fake, so they have to end while the fixture's members are
        // alive.
        settle(permissions);
        SettingsStore::overrideStandard(nullptr);
    }
    Path library() const { return dir.file(QStringLiteral("Library")); }

    // The order of these members matters: the store takes its file from the folder, and
    // destruction runs backwards, so the guide goes before the permissions it points to and the
    // folder goes last.
    TempDir dir;
    SettingsStore store{dir.file(QStringLiteral("settings.json"))};
    FakePermissions permissions;
    Onboarding guide;
};

} // namespace

TEST_F(OnboardingTest, AtLaunchAFinishedGuideShowsOnlyMissingPermissions)
{
    // The first three values are what is granted, the last is whether the guide should come back.
    // With {false, true, true, true} the microphone alone is missing and the guide shows.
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
        // Whether the guide appears depends on the answers to its check, so visibility is read
        // only once they are in.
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

// Uses a capture written straight to disk, so the guide meets a filled library with no onboarding
// settings stored.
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
    // A new guide on the same settings stands for the next launch. The capture is still in the
    // library, but the judged flag is already set, so the stored step decides.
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

    // The talk step's note follows the person: a capture that starts turns it to listening.
    const QString listening = QStringLiteral("Listening… let go when you are done.");
    guide.captureChanged(Onboarding::CaptureChange::other);
    // A change of another kind must leave the note alone; this makes the count of 1 below the work
    // of the starting capture.
    EXPECT_EQ(showing(guide.window(), listening), 0);
    guide.captureChanged(Onboarding::CaptureChange::starting);
    EXPECT_EQ(showing(guide.window(), listening), 1);

    guide.advance();
    EXPECT_EQ(guide.step(), Onboarding::Step::draw);
    EXPECT_TRUE(guide.dockedClick());
    guide.advance();
    EXPECT_EQ(guide.step(), Onboarding::Step::shape);
    EXPECT_FALSE(guide.dockedClick());
    // Advancing past the last step finishes the guide: it hides, is marked done, and its stored
    // step is removed rather than left at the shape step.
    guide.advance();
    EXPECT_FALSE(guide.visible());
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_FALSE(Settings::onboardingStep().has_value());
}

TEST_F(OnboardingTest, ClosingTheGuideEndsItAndItIsBroughtForwardOnlyWhileVisible)
{
    EXPECT_FALSE(guide.bringForwardIfOpen(QStringLiteral("status menu")));
    // A stored step that names none of the known ones must not stop the guide; it begins at the
    // permissions.
    Settings::setOnboardingStep(QStringLiteral("unknown"));
    guide.showAtLaunch();
    EXPECT_EQ(guide.step(), Onboarding::Step::permissions);
    EXPECT_TRUE(guide.bringForwardIfOpen(QStringLiteral("status menu")));
    // Closing the window counts as finishing, even on the first step, so the guide will not return
    // at the next launch.
    guide.window()->close();
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_FALSE(guide.bringForwardIfOpen(QStringLiteral("status menu")));
    EXPECT_FALSE(guide.dockedClick());
}

TEST_F(OnboardingTest, TheLumoDocksWhileTheGuideShowsItsStepsButNotForPermissionsAlone)
{
    std::vector<bool> docks;
    std::function<bool()> clicks;
    // The guide calls this with a host widget to dock and with null to undock, so the list keeps
    // the order of both. The click filter is kept beyond the call because its answer changes with
    // the step.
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
    // One docking only: moving between steps later must not add another, which the final list of
    // true, false confirms.
    ASSERT_EQ(docks, std::vector<bool>{true});
    EXPECT_TRUE(waitUntil([&] { return !guide.window()->findChild<QWidget*>(QStringLiteral("gatheringLumo")); }));
    // A click on the docked lumo starts a capture on the talk and draw steps only.
    EXPECT_FALSE(clicks());
    guide.advance();
    EXPECT_TRUE(clicks());
    // Two advances lead from talk over draw to shape, where a click no longer starts a capture.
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
    // Counts undocking as well as docking, so hiding the window below must not cause a call
    // either.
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
    // The guide's own landing is asked for while its window is the active one, so activation is
    // awaited first.
    QApplication::setActiveWindow(guide.window());
    ASSERT_TRUE(waitUntil([&] { return guide.window()->isActiveWindow(); }));
    auto landing = guide.ownStop();
    ASSERT_TRUE(landing);
    EXPECT_FALSE(landing->pastes);

    QList<Path> marks;
    // Two plain colours make the order visible: the first mark should fill the left of the drawing
    // and the second the right.
    for (const auto& [name, color] : {std::pair{"a01.png", Qt::red}, std::pair{"a02.png", Qt::blue}}) {
        QImage image(200, 120, QImage::Format_RGB32);
        image.fill(color);
        marks << dir.file(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(marks.back()));
    }
    // Lands with no words, so the marks alone have to fill the drawing.
    landing->land(QString(), marks);
    const auto* drawing = guide.window()->findChild<QLabel*>(QStringLiteral("drawing"));
    ASSERT_NE(drawing, nullptr);
    const QImage shown = drawing->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    const int middle = shown.height() / 2;
    // Samples the middle of each half, away from edges and any gap: in a picture 400 pixels wide,
    // x = 100 and x = 300.
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 4, middle)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(shown.width() * 3 / 4, middle)), QColor(Qt::blue));
}

TEST_F(OnboardingTest, TheModelStepTellsTheLocalModelsSizeDownloadsItWhenChosenAndShowsHowItGoes)
{
    // The size is chosen to show the rounding: 1,500,000 bytes are told as 2 MB below.
    const auto server = serveModel(store, 1'500'000);
    // A destructor puts the real answer back even when an ASSERT leaves the test early; otherwise
    // later tests would inherit the preview.
    struct Reset {
        ~Reset() { ShapeRunner::preview(std::nullopt); }
    } reset;
    int engineChanges = 0;

    // Where the model cannot run, the step does not offer it.
    ShapeRunner::preview(false);
    {
        Onboarding elsewhere;
        elsewhere.setLocalModel(&LocalModel::shared(), [&] { ++engineChanges; });
        elsewhere.show(Onboarding::Step::shape);
        EXPECT_EQ(pillOf(elsewhere.window(), QStringLiteral("On this computer")), nullptr);
        // Finding the cloud choice proves that the step was built, so the missing local choice is
        // not just an empty window.
        EXPECT_NE(pillOf(elsewhere.window(), QStringLiteral("Cloud")), nullptr);
        elsewhere.window()->hide();
    }

    ShapeRunner::preview(true);
    LocalModel& model = LocalModel::shared();
    guide.setLocalModel(&model, [&] { ++engineChanges; });
    guide.show(Onboarding::Step::shape);
    QWidget* window = guide.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The size comes before any choice, and asking for it changes nothing of the model.
    EXPECT_TRUE(waitUntil(
        [&] {
            return showing(window, QStringLiteral("A small model reshapes your words here; it is downloaded once "
                                                  "(2 MB).")) == 1;
        },
        10s));
    EXPECT_EQ(model.state().phase, LocalModel::Phase::notDownloaded);
    EXPECT_EQ(showing(window, QStringLiteral("Downloading"), false), 0);

    PaletteButton* choose = pillOf(window, QStringLiteral("On this computer"));
    ASSERT_NE(choose, nullptr);
    QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());
    EXPECT_EQ(Settings::shapeModel(), ShapeModel::local);
    EXPECT_TRUE(guide.visible()) << "the guide stays while the model comes";
    EXPECT_TRUE(waitUntil([&] { return model.isReady(); }, 20s));
    // The model can be ready a moment before the label is repainted, so the text gets its own
    // wait.
    EXPECT_TRUE(waitUntil([&] { return showing(window, QStringLiteral("The model is ready.")) == 1; }));
    // At least two, not exactly two, since further notices do no harm.
    EXPECT_GE(engineChanges, 2) << "the helper is woken at the choice and for the downloaded model";

    PaletteButton* done = pillOf(window, QStringLiteral("Done"));
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
    EXPECT_FALSE(guide.visible());
    EXPECT_TRUE(Settings::onboardingDone());
}

TEST_F(OnboardingTest, EveryStepHoldsItsTextsWholeInTheGuidesWindowWhichKeepsItsSize)
{
    // Only the size is needed here: the test never chooses the model, so nothing of these
    // 640,000,000 bytes is fetched.
    const auto server = serveModel(store, 640'000'000);
    struct Reset {
        ~Reset() { ShapeRunner::preview(std::nullopt); }
    } reset;
    ShapeRunner::preview(true);
    guide.setLocalModel(&LocalModel::shared(), [] {});
    // With one permission missing, the permissions step is measured with an ungranted row in it.
    permissions.mic = false;
    for (const Onboarding::Step step :
         {Onboarding::Step::permissions, Onboarding::Step::talk, Onboarding::Step::draw, Onboarding::Step::shape}) {
        guide.show(step);
        QWidget* window = guide.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // A person dragging its edge does not make it larger than its steps were laid out for.
        window->resize(1600, 1000);
        EXPECT_EQ(window->size(), QSize(780, 540));
        if (step == Onboarding::Step::permissions)
            settle(permissions);
        // The sentence with the size arrives after the step is shown. Measuring before that would
        // miss the text that needs the room.
        if (step == Onboarding::Step::shape) {
            EXPECT_TRUE(waitUntil([&] { return showing(window, QStringLiteral("A small model"), false) == 1; }, 10s));
        }
        ASSERT_TRUE(waitUntil([&] { return settled(window); }));
        (void)waitUntil([&] { return layoutFaults(window).isEmpty(); }, 1s);
        const QString name = QStringLiteral("welcome-") + Onboarding::rawValue(step);
        // The picture is taken before the verdict, so a failing layout can be looked at.
        picture(window, name);
        // Measured afresh, because the wait above only gives the layout time and its result is
        // dropped; this list names the faults that remain.
        const QStringList faults = layoutFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(name) << ":\n" << qPrintable(faults.join('\n'));
    }
}
