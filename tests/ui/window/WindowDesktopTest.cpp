// The whole program, built as at launch, on the test desktop: a fresh home walks through the welcome, says a first
// sentence into its field and draws a first mark, then finds that capture by search in the main window. Keys,
// clicks and typing go through the X server and the voice through the microphone. A screenshot of every step and
// page is left in TOLVA_TEST_SHOTS, or the temporary folder.
#include "../ServedModel.h"

#include "app/AppDelegate.h"
#include "base/Files.h"
#include "records/SessionManifest.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "shaping/ShapeRunner.h"
#include "support/DesktopApp.h"
#include "support/LogText.h"
#include "support/Speaking.h"
#include "support/TempDir.h"
#include "support/WidgetHands.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/welcome/Onboarding.h"
#include "ui/window/CapturePage.h"
#include "ui/window/CapturesPage.h"
#include "ui/window/TolvaWindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

PaletteButton* button(QWidget* window, const QString& title) { return visibleButton<PaletteButton>(window, title); }

/// How many lines of the program's log hold `text`.
int logged(const QString& text) { return static_cast<int>(logText().count(text)); }

/// Holds the capture key while the clip plays, then lets go.
bool sayHolding(const Path& clip, int take)
{
    if (!xdotool({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), rightCtrl}))
        return false;
    if (!waitUntil([&] { return logged(QStringLiteral("dictation: first sample")) >= take; }, 30s))
        return false;
    QProcess talk;
    const bool talked = startTalking(talk, clip) && talk.waitForFinished(30'000);
    return xdotool({QStringLiteral("keyup"), rightCtrl}) && talked;
}

bool showsLabel(QWidget* window, const QString& text)
{
    const auto labels = window->findChildren<QLabel*>();
    // A wrapping text is set as rich text, to keep its line height; its accessible name holds its words.
    return std::any_of(labels.begin(), labels.end(),
                       [&](QLabel* label) { return label->text() == text || label->accessibleName() == text; });
}

} // namespace

TEST(WindowDesktopTest, AFreshHomeTalksThroughTheWelcomeThenFindsItsFirstCaptureBySearch)
{
    ASSERT_TRUE(onTestDesktop()) << "run this test through scripts/desktop";
    ASSERT_FALSE(Settings::onboardingDone());
    TempDir dir;
    const QString sentence = QStringLiteral("Remind me to water the plants on Friday.");
    const Path talkClip = dir.file(QStringLiteral("talk.wav"));
    ASSERT_TRUE(writeSpokenClip(talkClip, sentence, 140));
    const Path drawClip = dir.file(QStringLiteral("draw.wav"));
    ASSERT_TRUE(writeSpokenClip(drawClip, QStringLiteral("This is the picture I mean."), 140));

    // A model server on this computer, where the person's settings point: the welcome and the shape page tell the
    // size of its model before anything is downloaded.
    const auto models = serveModel(SettingsStore::standard(), 640'000'000);
    const QString size = QStringLiteral("640 MB");

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    Onboarding& guide = Onboarding::shared();
    QWidget* welcome = guide.window();
    ASSERT_TRUE(welcome && exposed(welcome));
    // The guide opens with the lumo's dots gathering in its window, before the lumo docks at its foot.
    if (welcome->findChild<QWidget*>(QStringLiteral("gatheringLumo")))
        screenshot(QStringLiteral("welcome-0-gathering"));
    EXPECT_EQ(guide.step(), Onboarding::Step::permissions);
    // The speech model is made ready while the person reads the first step.
    ASSERT_TRUE(waitUntil([&] { return showsLabel(welcome, QStringLiteral("The speech model is ready.")); }, 180s))
        << logText().toStdString();
    ASSERT_TRUE(waitUntil([] { return logged(QStringLiteral("hold-key: Right Ctrl, hold to capture")) > 0; }, 20s));
    screenshot(QStringLiteral("welcome-1-permissions"));

    ASSERT_TRUE(click(button(welcome, QStringLiteral("Continue"))));
    ASSERT_TRUE(waitUntil([&] { return guide.step() == Onboarding::Step::talk; }));
    screenshot(QStringLiteral("welcome-2-talk"));

    // The first words land in the welcome's own field.
    ASSERT_TRUE(sayHolding(talkClip, 1)) << logText().toStdString();
    auto* field = welcome->findChild<QPlainTextEdit*>(QStringLiteral("talkField"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(waitUntil([&] { return words(field->toPlainText()) == words(sentence); }, 60s))
        << field->toPlainText().toStdString() << "\n"
        << logText().toStdString();
    screenshot(QStringLiteral("welcome-2-talk-heard"));

    // The first mark: a tap starts a capture, the person circles part of the welcome while talking, and taps again.
    ASSERT_TRUE(click(button(welcome, QStringLiteral("Continue"))));
    ASSERT_TRUE(waitUntil([&] { return guide.step() == Onboarding::Step::draw; }));
    screenshot(QStringLiteral("welcome-3-draw"));
    auto* drawing = welcome->findChild<QLabel*>(QStringLiteral("drawing"));
    ASSERT_TRUE(drawing);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));
    ASSERT_TRUE(waitUntil([] { return logged(QStringLiteral("dictation: first sample")) >= 2; }, 30s))
        << logText().toStdString();
    QProcess talk;
    ASSERT_TRUE(startTalking(talk, drawClip));
    EXPECT_TRUE(circle(QRect(drawing->mapToGlobal(QPoint(0, 0)), drawing->size())));
    // On a slow machine the clip ends while the circle is drawn, and the event loop has seen it end by then.
    ASSERT_TRUE(waitUntil([&] { return talk.state() == QProcess::NotRunning; }, 30s));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), rightCtrl}));
    EXPECT_TRUE(waitUntil([&] { return !drawing->pixmap().isNull(); }, 60s)) << logText().toStdString();
    screenshot(QStringLiteral("welcome-3-draw-marked"));

    ASSERT_TRUE(click(button(welcome, QStringLiteral("Continue"))));
    ASSERT_TRUE(waitUntil([&] { return guide.step() == Onboarding::Step::shape; }));
    // The model on this computer is offered where its helper can run, with the size of its download.
    if (ShapeRunner::canRun()) {
        EXPECT_TRUE(waitUntil(
            [&] {
                return showsLabel(welcome, QStringLiteral("A small model reshapes your words here; it is downloaded "
                                                          "once (%1).")
                                               .arg(size));
            },
            20s))
            << logText().toStdString();
    }
    screenshot(QStringLiteral("welcome-4-shape"));
    ASSERT_TRUE(click(button(welcome, QStringLiteral("Off"))));
    ASSERT_TRUE(waitUntil([&] { return !welcome->isVisible(); }));
    EXPECT_TRUE(Settings::onboardingDone());
    EXPECT_EQ(Settings::shapeModel(), ShapeModel::none);

    // The main window, opened as the status menu does, lists the first capture and finds it by its words.
    TolvaWindow& window = *delegate.window();
    window.open(QStringLiteral("status menu"));
    ASSERT_TRUE(exposed(window.window()));
    CapturesPage& captures = *window.capturesPage();
    ASSERT_TRUE(waitUntil([&] { return captures.model().rowCount() >= 1; }, 30s));
    screenshot(QStringLiteral("window-captures"));

    ASSERT_TRUE(click(captures.searchField()));
    ASSERT_TRUE(waitUntil([&] { return captures.searchField()->hasFocus(); }));
    ASSERT_TRUE(xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("water plants")}));
    ASSERT_TRUE(waitUntil([&] { return captures.searchField()->text() == QStringLiteral("water plants"); }));
    ASSERT_TRUE(waitUntil([&] { return captures.model().rowCount() == 1; }));
    EXPECT_EQ(words(captures.model().shown().front().text), words(field->toPlainText()));
    screenshot(QStringLiteral("window-captures-search"));

    // The found capture opens with a click on its row.
    const Path found = captures.model().shown().front().path;
    QListView* list = captures.list();
    ASSERT_TRUE(clickAt(list->viewport()->mapToGlobal(list->visualRect(captures.model().index(0)).center())));
    ASSERT_TRUE(waitUntil([&] { return window.page().kind == WindowPage::Kind::capture; }));
    EXPECT_EQ(window.page().capture, found);
    screenshot(QStringLiteral("window-capture"));

    // The other capture holds the mark drawn in the welcome.
    const QList<CaptureIndex::Capture>& all = captures.index().captures();
    const auto withMark =
        std::find_if(all.begin(), all.end(), [](const CaptureIndex::Capture& capture) { return capture.marks > 0; });
    ASSERT_NE(withMark, all.end());
    window.open(WindowPage::ofCapture(withMark->path), QStringLiteral("test"));
    screenshot(QStringLiteral("window-capture-marked"));

    // Its mark drawn over a window with a long title: the caption ends in an ellipsis within the page.
    auto session = SessionManifest::read(withMark->path);
    ASSERT_TRUE(session && !session->annotations.empty());
    session->annotations.front().window =
        QStringLiteral("Quarterly planning notes for the garden committee, second draft with comments.txt");
    ASSERT_TRUE(session->write(withMark->path));
    window.open(WindowPage::of(WindowPage::Top::agents), QStringLiteral("test"));
    window.open(WindowPage::ofCapture(withMark->path), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return window.window()->findChild<CapturePage*>() != nullptr; }));
    auto* area = window.window()->findChild<CapturePage*>()->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_TRUE(waitUntil([&] { return area->widget()->width() <= area->viewport()->width(); }));
    screenshot(QStringLiteral("window-capture-long-caption"));

    // Deleting asks first, over the whole window; Escape keeps the capture.
    ASSERT_TRUE(click(button(window.window(), QStringLiteral("Delete"))));
    ASSERT_TRUE(waitUntil([&] { return ConfirmOverlay::showing(window.window()) != nullptr; }));
    screenshot(QStringLiteral("window-confirm"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return ConfirmOverlay::showing(window.window()) == nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(withMark->path));

    // An agent connects; the agents page lists it within its next look at the listener folder.
    QProcess listener;
    listener.start(QFileInfo(DesktopApp::program(QStringLiteral("tolva"))).absoluteFilePath(),
                   {QStringLiteral("listen"), QStringLiteral("--label"), QStringLiteral("Oscar")});
    ASSERT_TRUE(listener.waitForStarted());
    window.open(WindowPage::of(WindowPage::Top::agents), QStringLiteral("test"));
    EXPECT_TRUE(waitUntil([&] { return showsLabel(window.window(), QStringLiteral("Oscar")); }, 20s))
        << listener.readAllStandardError().toStdString() << logText().toStdString();
    screenshot(QStringLiteral("window-agents"));
    listener.terminate();
    EXPECT_TRUE(listener.waitForFinished(10'000));

    const std::pair<WindowPage, const char*> pages[] = {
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
    // Every page at the smallest size and at a large one.
    for (const QSize large : {QSize(), QSize(1600, 1000)}) {
        if (large.isValid()) {
            window.window()->resize(large);
            ASSERT_TRUE(waitUntil([&] { return window.window()->size() == large; }));
        }
        const QString suffix = large.isValid() ? QStringLiteral("-large") : QString();
        for (const auto& [page, shot] : pages) {
            window.open(page, QStringLiteral("test"));
            EXPECT_EQ(window.page(), page);
            if (page == WindowPage::of(WindowPage::Top::shape) && ShapeRunner::canRun()) {
                EXPECT_TRUE(waitUntil(
                    [&] { return showsLabel(window.window(), QStringLiteral("not downloaded, ") + size); }, 20s));
            }
            screenshot(QString::fromLatin1(shot) + suffix);
        }
        if (large.isValid()) {
            window.open(WindowPage::of(WindowPage::Top::captures), QStringLiteral("test"));
            screenshot(QStringLiteral("window-captures-large"));
        }
    }
    window.window()->resize(Look::size);

    // The download is asked about, with its size, before anything starts; Escape leaves it.
    if (ShapeRunner::canRun()) {
        window.open(WindowPage::of(WindowPage::Top::shape), QStringLiteral("test"));
        ASSERT_TRUE(click(button(window.window(), QStringLiteral("Download"))));
        ASSERT_TRUE(waitUntil([&] { return ConfirmOverlay::showing(window.window()) != nullptr; }, 20s));
        EXPECT_TRUE(showsLabel(window.window(),
                               QStringLiteral("Download the model for this computer? It takes %1.").arg(size)));
        screenshot(QStringLiteral("window-shape-download"));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(waitUntil([&] { return ConfirmOverlay::showing(window.window()) == nullptr; }));
    }

    // A click on the undo shortcut waits for a key: the pen key's cap, then the listening cap.
    window.open(WindowPage::ofSettings(SettingsPanel::Section::shortcuts), QStringLiteral("test"));
    ASSERT_TRUE(click(button(window.window(), Shortcuts::title(Shortcut::undo))));
    ASSERT_TRUE(waitUntil([&] { return window.window()->findChild<ListeningCap*>() != nullptr; }));
    screenshot(QStringLiteral("settings-shortcuts-listening"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    delegate.applicationWillTerminate();
}
