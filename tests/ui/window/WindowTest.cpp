/*
 * Drives the real window and its pages in GoogleTest, with the trash and the permissions faked and
 * the settings, captures and agent files kept in a temporary folder. The fixture swaps in its own
 * settings store, builds windows whose services count calls or note what was copied, and hands
 * both to the tests. A typical test writes files or settings first, opens a page, waits for the
 * event loop to show them, then acts through clicks, keys or accessibility actions and checks the
 * settings, the page in view or the folder on disk. Two tests need no window and check the search
 * model and the frame arithmetic alone. Anything set for the whole process, such as the settings
 * store, the word list file, the model preview and the URL handlers, has to be put back when a
 * test ends.
 */
#include "../LayoutFaults.h"
#include "../PageLooks.h"
#include "../ServedModel.h"
#include "Fakes.h"

#include "agents/Agents.h"
#include "base/Files.h"
#include "cleanup/CleanupRecords.h"
#include "dictionary/WordList.h"
#include "dictionary/WordRules.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeRunner.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Look.h"
#include "ui/kit/OverlayScrollView.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/window/AgentsPage.h"
#include "ui/window/CapturePage.h"
#include "ui/window/CapturesPage.h"
#include "ui/window/DictionaryPage.h"
#include "ui/window/HowItWorksPage.h"
#include "ui/window/SettingsPage.h"
#include "ui/window/ShapePage.h"
#include "ui/window/TolvaWindow.h"
#include "ui/window/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

using namespace tolva;
using namespace tolva::test;
using namespace std::chrono_literals;

namespace {

// Builds a capture in memory; nothing is written under /library, so the path serves only to tell
// rows apart. The folded text comes from the program's own fold, which keeps the search test tied
// to the real folding instead of to a copy written by hand.
CaptureIndex::Capture capture(const QString& name, const QString& text)
{
    CaptureIndex::Capture made;
    made.path = QStringLiteral("/library/") + name;
    made.state = CaptureIndex::Capture::State::words;
    made.text = text;
    made.folded = CaptureIndex::Capture::fold(text);
    return made;
}

// Gives each test its own folder, settings store and fakes. Windows made here hold pointers to
// these members and callbacks that capture the fixture, so a window must be gone before the
// fixture is; the tests see to that by holding their windows in local variables.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is swapped before the first setting is written, so the library path lands in
        // this test's settings and not in those of the person running the tests.
        SettingsStore::overrideStandard(&store);
        Settings::setSaveDirPath(dir.file(QStringLiteral("Library")));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its library folder. TearDown is still called.
        ASSERT_TRUE(Files::makeFolder(dir.file(QStringLiteral("Library"))));
    }
    // The store is a member and dies with the fixture, after TearDown. Clearing the override here
    // keeps the program from holding a pointer to a destroyed store when the next test starts.
    void TearDown() override { SettingsStore::overrideStandard(nullptr); }

    // The website, the contact and the model pointer are read when this is called, so a test that
    // needs them sets the members first; a later change does not reach a window already made. The
    // counters and the list of copies work the other way: the callbacks reach them through the
    // fixture, and two windows in one test add to the same ones.
    std::unique_ptr<TolvaWindow> makeWindow()
    {
        TolvaWindow::Services services;
        services.platform.trash = &trash;
        services.platform.permissions = &permissions;
        services.unbindHotKeys = [this] { ++unbinds; };
        services.bindHotKeys = [this] { ++binds; };
        // Stands in for the real copy: the words and the optional folder are noted in order, and
        // the clipboard is left alone.
        services.copyTranscript = [this](const QString& words, const std::optional<Path>& sheet) {
            copies.emplace_back(words, sheet);
        };
        services.website = website;
        services.contact = contact;
        services.localModel = localModel;
        services.shapeEngineChanged = [this] { ++engineChanges; };
        return std::make_unique<TolvaWindow>(std::move(services));
    }

    // Must stay declared before the store, whose initialiser asks it for a file path. Members are
    // destroyed in reverse order, so the store also goes before its folder does.
    TempDir dir;
    SettingsStore store{dir.file(QStringLiteral("settings.json"))};
    FakeTrash trash;
    FakePermissions permissions;
    // Counts how often the window asked for the hot keys to be let go, and the next member how
    // often it asked for them back. A recording that ends properly adds one to each.
    int unbinds = 0;
    int binds = 0;
    QUrl website;
    QUrl contact;
    // Null unless a test sets it before making a window; the shape page test points it at the
    // shared model.
    LocalModel* localModel = nullptr;
    int engineChanges = 0;
    // One entry for each copy, holding the words and the capture folder from which the sheet of
    // marks is to be made. The folder is empty for a capture without marks.
    std::vector<std::pair<QString, std::optional<Path>>> copies;
};

/// A capture of two spoken rows with one mark drawn during the first, over a window of that title; empty when it
/// could not be written.
Path writeMarkedCapture(const Path& library, const QString& windowTitle)
{
    // The folder name is fixed, so a second call with the same library aims at the same folder. A
    // test that calls this repeatedly has to remove the folder between calls.
    const Path folder = writeCapture(library, QStringLiteral("2025-03-07_091502.tolva"),
                                     QStringLiteral("Make this bigger. Then ship it."));
    Transcript transcript;
    transcript.engine = QStringLiteral("parakeet");
    transcript.locale = QStringLiteral("en_US");
    transcript.duration = 6;
    transcript.text = QStringLiteral("make this bigger then ship it");
    // Two rows with a gap between 2.5 and 3.0 seconds. The mark below runs from 1.0 to 2.0, inside
    // the first row (0.2 to 2.5), so a page in the right order shows first row, mark, second row.
    // The wording here lacks the capitals and full stops of the capture's own words, which lets a
    // test see which of the two a page shows.
    transcript.segments = {{0.2, 2.5, QStringLiteral("make this bigger")}, {3.0, 5.6, QStringLiteral("then ship it")}};
    SessionManifest session;
    SessionAnnotation mark;
    mark.id = QStringLiteral("a01");
    mark.t = {1.0, 2.0};
    mark.app = QStringLiteral("Mousepad");
    mark.window = windowTitle;
    // Only the name of the picture is recorded; no image file is made here. A test that wants
    // something at that path puts it there itself.
    mark.crop = QStringLiteral("annotations/a01.png");
    session.annotations = {mark};
    // The empty path is the sole sign of failure, so callers check it before opening the capture.
    // The session is not written once the transcript has failed.
    if (!transcript.write(folder) || !session.write(folder))
        return {};
    return folder;
}

} // namespace

// Exercises the list model without a window. A search is split into words and a row stays only if
// it holds all of them, in any order: of the three texts "button café" keeps c alone, since a has
// no button and b no café.
TEST(CaptureListModelTest, SearchKeepsCapturesHoldingEveryWordWhateverTheCaseAndAccents)
{
    CaptureListModel model;
    model.setCaptures({capture("a", "Le café est fermé"), capture("b", "Fix the login button"),
                       capture("c", "The button on the café page")});
    struct Case {
        const char* search;
        QStringList shown;
    };
    // The empty search keeps the whole list in its given order, and blanks around a word count for
    // nothing. CAFE finds both café texts, so case and accent are dropped on either side of the
    // comparison.
    const Case cases[] = {
        {"", {"/library/a", "/library/b", "/library/c"}},
        {"CAFE", {"/library/a", "/library/c"}},
        {"button café", {"/library/c"}},
        {"  login   ", {"/library/b"}},
        {"nowhere", {}},
    };
    for (const Case& c : cases) {
        model.setSearch(QString::fromUtf8(c.search));
        QStringList shown;
        // Reads the rows through the model's public interface, as a view would, so the order is
        // compared as well as the selection.
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.data(model.index(row), CaptureListModel::folderRole).toString();
        EXPECT_EQ(shown, c.shown) << c.search;
    }
    // A new list keeps the search.
    model.setSearch(QStringLiteral("login"));
    // Of the new pair only "another login" holds the word still being searched for, so one row is
    // left. Had the new list dropped the search, there would be two.
    model.setCaptures({capture("d", "another login"), capture("e", "nothing")});
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), CaptureListModel::textRole).toString(), QStringLiteral("another login"));
}

TEST_F(WindowTest, WelcomeFirstKeepsTheWindowClosedButTheShortcutsOpenRegardless)
{
    auto window = makeWindow();
    QStringList asked;
    // Returning true tells the window that the welcome was shown in its place. The open request
    // then ends there: the window stays hidden and its page stays on the captures, even though the
    // second request named the agents page.
    window->welcomeFirst = [&](const QString& reason) {
        asked << reason;
        return true;
    };
    window->open(QStringLiteral("status menu"));
    window->open(WindowPage::of(WindowPage::Top::agents), QStringLiteral("voice"));
    EXPECT_EQ(asked, (QStringList{"status menu", "voice"}));
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(window->page(), WindowPage::of(WindowPage::Top::captures));

    window->openShortcuts();
    // Still two: the way to the shortcuts does not consult the welcome at all, so a person can
    // reach them before the welcome is done with.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->page(), WindowPage::ofSettings(SettingsPanel::Section::shortcuts));
}

// Checks the placing arithmetic with made-up screens, so the result does not depend on the display
// the test runs on.
TEST(WindowFrameTest, TheSavedFrameStandsWhileItCanStillBeDraggedElseTheFirstSizeIsCentred)
{
    const QRect primary(0, 0, 1920, 1080);
    // The part of the primary screen left for windows, 40 pixels shorter than the screen. Placing
    // uses this area, whereas the stored form is measured against the full primary screen above.
    const QRect primaryFree(0, 0, 1920, 1040);
    const QRect right(1920, 200, 1280, 800);
    // The first size, 780 by 540, centred in the free area: (1920 - 780) / 2 = 570 across and
    // (1040 - 540) / 2 = 250 down. Centring in the full 1080 pixels would give 270, so the test
    // tells the two areas apart.
    const QRect centred(570, 250, 780, 540);
    // Cases are written in screen coordinates with y down and converted here. The two cases with
    // broken values skip the conversion and give the stored form directly.
    const auto stored = [&](const QRect& frame) { return WindowFrame::toStored(frame, primary); };
    struct Case {
        const char* what;
        std::optional<Rect> saved;
        std::vector<QRect> screens;
        std::optional<QRect> opens;
    };
    // A saved frame is used only if enough of its top is within reach to drag it by. The frame at
    // x 1850 leaves 1920 - 1850 = 70 pixels on the screen, which is too little, and one starting
    // at y -200 has its top out of reach. A screen smaller than the first size is filled exactly,
    // and without a screen there is no frame to give.
    const Case cases[] = {
        {"nothing saved", std::nullopt, {primaryFree}, centred},
        {"saved on the primary", stored({100, 80, 900, 600}), {primaryFree}, QRect(100, 80, 900, 600)},
        {"saved on the second screen", stored({2000, 300, 800, 500}), {primaryFree, right}, QRect(2000, 300, 800, 500)},
        {"that screen is gone", stored({2000, 300, 800, 500}), {primaryFree}, centred},
        {"its top above every screen", stored({100, -200, 800, 500}), {primaryFree}, centred},
        {"only its corner on a screen", stored({1850, 80, 800, 500}), {primaryFree}, centred},
        {"no size", Rect{100, 100, 0, 0}, {primaryFree}, centred},
        {"not a number", Rect{std::nan(""), 100, 800, 500}, {primaryFree}, centred},
        {"a screen smaller than the first size", std::nullopt, {QRect(0, 0, 700, 500)}, QRect(0, 0, 700, 500)},
        {"no screen", std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFrame::placed(c.saved, c.screens, primary, Look::size), c.opens) << c.what;

    // The stored form is y up from the primary screen's bottom left, and reads back as it was.
    EXPECT_EQ(stored({100, 80, 900, 600}), (Rect{100, 400, 900, 600}));
    // The way back undoes the flip: 1080 - (400 + 600) = 80 from the top. The other direction gave
    // 1080 - (80 + 600) = 400 from the bottom. Both use the full height of the primary screen, so
    // mixing in the free area would shift the window by the difference.
    EXPECT_EQ(WindowFrame::fromStored(Rect{100, 400, 900, 600}, primary), QRect(100, 80, 900, 600));
}

TEST_F(WindowTest, TheWindowOpensWhereItWasLeftAndRemembersWhereItIsMoved)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // Positions are counted from the primary screen's own corner, which need not be at zero. Both
    // sizes used in this test exceed the window's minimum size, so the minimum cannot alter the
    // geometry being compared.
    const QRect left(primary.x() + 20, primary.y() + 30, 800, 560);
    Settings::setSettingsFrame(WindowFrame::toStored(left, primary));
    auto window = makeWindow();
    window->open(QStringLiteral("status menu"));
    EXPECT_EQ(window->window()->geometry(), left);

    const QRect moved(primary.x() + 40, primary.y() + 10, 820, 580);
    window->window()->setGeometry(moved);
    // The move reaches the window through the event loop, so the setting is waited for. The
    // comparison is made in the stored form, the one the settings hold.
    ASSERT_TRUE(waitUntil([&] { return Settings::settingsFrame() == WindowFrame::toStored(moved, primary); }));

    // A second window, as at the next launch, opens there.
    window.reset();
    // The first window is destroyed before this one is made, so the position can come only from
    // the settings.
    auto again = makeWindow();
    again->open(QStringLiteral("status menu"));
    EXPECT_EQ(again->window()->geometry(), moved);
}

// Opening without naming a page, as the status menu does, depends on what is in view. With the
// window visible, a capture stays; the dictionary gives way to the captures list.
TEST_F(WindowTest, OpeningKeepsACaptureOnViewButLeavesOtherPagesForTheCaptures)
{
    auto window = makeWindow();
    const Path folder =
        writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-07_091502.tolva"), QStringLiteral("hello"));
    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    window->open(QStringLiteral("status menu"));
    EXPECT_EQ(window->page(), WindowPage::ofCapture(folder));

    window->open(WindowPage::of(WindowPage::Top::dictionary), QStringLiteral("test"));
    window->open(QStringLiteral("status menu"));
    EXPECT_EQ(window->page(), WindowPage::of(WindowPage::Top::captures));

    // A hidden window always opens on the captures.
    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    // Hiding is what changes the outcome here: the same capture that stayed in view above is now
    // replaced by the captures list.
    window->window()->hide();
    window->open(QStringLiteral("status menu"));
    EXPECT_EQ(window->page(), WindowPage::of(WindowPage::Top::captures));
}

TEST_F(WindowTest, TheCapturesPageFindsAWrittenCaptureBySearch)
{
    auto window = makeWindow();
    writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-07_091502.tolva"),
                 QStringLiteral("Order more coffee"));
    writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-08_091502.tolva"), QStringLiteral("Call the bank"));
    window->open(QStringLiteral("test"));
    CapturesPage& page = *window->capturesPage();
    // The page finds the folders on its own time after it opens, so the test waits for both rows.
    // Searching before that could leave one row merely because the other had not been found yet.
    ASSERT_TRUE(waitUntil([&] { return page.model().rowCount() == 2; }));
    page.searchField()->setText(QStringLiteral("coffee"));
    // No wait is needed: setting the field's text filters the model before the call returns.
    ASSERT_EQ(page.model().rowCount(), 1);
    EXPECT_TRUE(page.model()
                    .data(page.model().index(0), CaptureListModel::folderRole)
                    .toString()
                    .endsWith(QStringLiteral("2025-03-07_091502.tolva")));
}

// Goes through three answers in turn: confirmed but refused by the trash, dismissed, and confirmed
// with success. Only the last may remove the folder and leave the capture's page.
TEST_F(WindowTest, DeletingACaptureAsksFirstAndKeepsItWhenTheTrashRefuses)
{
    auto window = makeWindow();
    const Path folder =
        writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-07_091502.tolva"), QStringLiteral("hi"));
    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    auto* page = window->window()->findChild<CapturePage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->words(), QStringLiteral("hi"));

    // Makes the fake trash refuse, so that confirming runs into a failure.
    trash.fails = true;
    ConfirmOverlay* overlay = page->askToDelete();
    ASSERT_NE(overlay, nullptr);
    // The overlay must be found through the window as well, since that is how other code and the
    // tests below look up a question being asked.
    EXPECT_EQ(ConfirmOverlay::showing(window->window()), overlay);
    overlay->confirm();
    // After a refusal the folder is intact and the page still shows the capture, so the person can
    // try again without looking for it.
    EXPECT_TRUE(Files::exists(folder));
    EXPECT_EQ(window->page(), WindowPage::ofCapture(folder));

    trash.fails = false;
    page->askToDelete()->dismiss();
    // Covers both attempts so far: neither the refused one nor the dismissed one is noted as
    // moved.
    EXPECT_TRUE(trash.moved.isEmpty());
    page->askToDelete()->confirm();
    EXPECT_EQ(trash.moved, QStringList{folder});
    EXPECT_FALSE(Files::exists(folder));
    // The capture on view is gone, so the window has to leave its page; it goes to the list.
    EXPECT_EQ(window->page(), WindowPage::of(WindowPage::Top::captures));
}

TEST_F(WindowTest, CopyingACaptureWithMarksHandsOverItsFolderForTheSheet)
{
    auto window = makeWindow();
    const Path plain =
        writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-07_091502.tolva"), QStringLiteral("Just words"));
    const Path marked =
        writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-08_091502.tolva"), QStringLiteral("Look here"));
    SessionManifest session;
    SessionAnnotation mark;
    mark.id = QStringLiteral("a01");
    mark.t = {0.5, 1.0};
    session.annotations = {mark};
    // The manifest is written before the window opens the capture. This file is the only thing
    // besides the words that sets the second capture apart from the first.
    ASSERT_TRUE(session.write(marked));

    for (const Path& folder : {plain, marked}) {
        window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
        // The page is looked up again after each opening, so the test does not rely on one page
        // object serving both captures.
        auto* page = window->window()->findChild<CapturePage*>();
        ASSERT_NE(page, nullptr);
        page->copy();
    }
    ASSERT_EQ(copies.size(), 2u);
    // Without marks the words go out unchanged and no folder is handed over. An empty path in
    // place of the missing value would not compare equal.
    EXPECT_EQ(copies[0], std::make_pair(QStringLiteral("Just words"), std::optional<Path>()));
    // The words say where the marks are kept, as the chooser's copy of the same take does.
    EXPECT_EQ(copies[1], std::make_pair(QStringLiteral("Look here\n\nDrawn during this capture: ") + marked,
                                        std::optional<Path>(marked)));
}

// The order on the page follows time: the mark began at 1.0, during the row from 0.2 to 2.5, so
// its caption has to stand between the two rows.
TEST_F(WindowTest, TheCapturePagePlacesEachMarkAfterTheRowDuringWhichItBegan)
{
    auto window = makeWindow();
    const Path folder = writeMarkedCapture(Settings::saveDirURL(), QStringLiteral("notes.txt"));
    ASSERT_FALSE(folder.isEmpty());
    // Another program's FIFO in place of the mark's picture: opened as a plain file, it would hold the window.
    ASSERT_TRUE(Files::makeFolder(Paths::join(folder, QStringLiteral("annotations"))));
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does. If the page opened it like an ordinary picture, the thread would stop and the waiting
    // below could not even time out.
    ASSERT_EQ(::mkfifo(qPrintable(Paths::join(folder, QStringLiteral("annotations/a01.png"))), 0600), 0);

    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    auto* page = window->window()->findChild<CapturePage*>();
    ASSERT_NE(page, nullptr);
    // Positions are mapped to the page because labels may sit in different parents, where their
    // own y values could not be compared. A label that is missing is reported by its text.
    const auto top = [&](const QString& text) {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (shownText(*label).startsWith(text))
                return label->mapTo(page, QPoint()).y();
        ADD_FAILURE() << "no label " << qPrintable(text);
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return top(QStringLiteral("Then ship it")) > 0; }));
    EXPECT_LT(top(QStringLiteral("Make this bigger")), top(QStringLiteral("a01 · Mousepad — notes.txt")));
    EXPECT_LT(top(QStringLiteral("a01 · Mousepad — notes.txt")), top(QStringLiteral("Then ship it")));
}

TEST_F(WindowTest, TheAgentsPageListsEachAgentWithItsModeAndShowsAStopBeingAsked)
{
    const Path listeners = Paths::join(Settings::saveDirURL(), QStringLiteral(".listeners"));
    ASSERT_TRUE(Files::makeFolder(listeners));
    // Writes one agent's file into the library's .listeners folder. The id names the file as well
    // as standing inside it.
    const auto registration = [&](const QString& id, const QString& label, const QString& mode) {
        // The process id is the test's own, so the file names a process that is running for as
        // long as the test looks at the page.
        const QJsonObject object{{"id", id},
                                 {"pid", qint64(QCoreApplication::applicationPid())},
                                 {"label", label},
                                 {"cwd", "/src/app"},
                                 {"mode", mode}};
        // An ASSERT in a lambda returns from the lambda only, and compiles because the lambda
        // returns nothing. The test itself goes on after such a failure, which is still counted.
        ASSERT_TRUE(Files::writeAtomically(Paths::join(listeners, id + QStringLiteral(".json")),
                                           *Json::write(object, Json::Form::compact)));
    };
    registration(QStringLiteral("bo"), QStringLiteral("Bo"), QStringLiteral("register"));
    registration(QStringLiteral("al"), QStringLiteral("Al"), QStringLiteral("listen"));

    auto window = makeWindow();
    window->open(WindowPage::of(WindowPage::Top::agents), QStringLiteral("test"));
    auto* page = window->window()->findChild<AgentsPage*>();
    ASSERT_NE(page, nullptr);
    // Gathers the texts afresh at each call, since the page may replace its labels while the test
    // waits.
    const auto texts = [&] {
        QStringList all;
        for (const QLabel* label : page->findChildren<QLabel*>())
            all << label->text();
        return all;
    };
    ASSERT_TRUE(waitUntil([&] { return texts().contains(QStringLiteral("Al")); }));
    // The two modes are worded differently: "listen" is shown as listening and "register" as
    // checking in, each followed by the agent's folder.
    EXPECT_TRUE(texts().contains(QStringLiteral("listening · /src/app"))) << qPrintable(texts().join('|'));
    EXPECT_TRUE(texts().contains(QStringLiteral("checks in · /src/app")));

    Agents::disconnect(QStringLiteral("al"));
    // The stop is requested outside the page, so the page is told to read the agents again instead
    // of the test waiting for it to notice.
    page->refresh();
    const auto pills = page->findChildren<PaletteButton*>();
    // While the stop is being asked for, the button has to be disabled as well as renamed, so that
    // the same request cannot be made a second time by a click.
    EXPECT_TRUE(std::any_of(pills.begin(), pills.end(), [](const PaletteButton* pill) {
        return !pill->isEnabled() && pill->text() == QStringLiteral("Disconnecting…");
    }));
}

TEST_F(WindowTest, HowItWorksSaysEscapePausesAndTheConnectWordsWrapAsOneParagraph)
{
    auto window = makeWindow();
    window->open(WindowPage::howItWorks(), QStringLiteral("test"));
    auto* page = window->window()->findChild<HowItWorksPage*>();
    ASSERT_NE(page, nullptr);
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    // Escape pauses a capture and does not discard it. The pair of checks guards the wording in
    // both directions: the right line is there and the misleading one is not.
    EXPECT_TRUE(texts.contains(QStringLiteral("Pause a capture"))) << qPrintable(texts.join('|'));
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel a capture")));

    auto* connect = page->findChild<LinkedWords*>(QStringLiteral("connectLine"));
    ASSERT_NE(connect, nullptr);
    // Assistive technology reads a link named by its words, the rest of the paragraph as its help.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(connect);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Copy the connect line"));
    EXPECT_EQ(link->text(QAccessible::Help),
              QStringLiteral("and paste it into any agent. Then pick it on the command bar."));
    // Narrow, the words flow on under the link within the same paragraph instead of running beside it.
    EXPECT_GT(connect->heightForWidth(160), connect->heightForWidth(2000));

    window->window()->show();
    // The clicks below aim at a rectangle measured from the laid-out text, so the window has to be
    // on screen with its layout done first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* clipboard = QGuiApplication::clipboard();
    // A click on the words after the link does nothing; one on the link copies the line.
    clipboard->setText(QStringLiteral("untouched"));
    const QRect words = connect->linkRect();
    // Forty pixels beyond the link's right edge, at the same height, falls on the plain words of
    // the same widget. The widget therefore has to tell its link from its text by position, not
    // just take any click.
    QTest::mouseClick(connect, Qt::LeftButton, {}, QPoint(words.right() + 40, words.center().y()));
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));
    QTest::mouseClick(connect, Qt::LeftButton, {}, words.center());
    EXPECT_EQ(clipboard->text(), Agents::connectCommand());
    // So does the press action of assistive technology.
    clipboard->setText(QStringLiteral("untouched"));
    ASSERT_NE(link->actionInterface(), nullptr);
    // Runs the press action as assistive technology would, with no pointer position involved, so
    // it has to copy the line by itself. The clipboard was overwritten just before, because the
    // earlier click had already left the right text there.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clipboard->text(), Agents::connectCommand());
}

TEST_F(WindowTest, HowItWorksShowsOnlyTheKeysInForce)
{
    auto window = makeWindow();
    // Leaves the page and returns before reading its labels, so that the page is shown anew after
    // a setting has changed. Without the detour it would simply stay in view with the rows it had.
    const auto rows = [&] {
        window->open(WindowPage::of(WindowPage::Top::captures), QStringLiteral("test"));
        window->open(WindowPage::howItWorks(), QStringLiteral("test"));
        QStringList texts;
        for (const QLabel* label : window->window()->findChild<HowItWorksPage*>()->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    // By default Right Ctrl starts captures, and no shortcut does.
    QStringList texts = rows();
    EXPECT_FALSE(texts.contains(QStringLiteral("Start or stop a capture"))) << qPrintable(texts.join('|'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Tap to start a capture, tap again to stop it")));
    Settings::setHoldKey(HoldKey::shortcut);
    // With the hold key set to the shortcut, the row for starting by shortcut appears. The
    // settings alone changed; the window is the same one.
    texts = rows();
    EXPECT_TRUE(texts.contains(QStringLiteral("Start or stop a capture"))) << qPrintable(texts.join('|'));
    Settings::setHoldKey(HoldKey::fn);
}

TEST_F(WindowTest, AShortcutsCapsLightWhileThePointerIsOverItsControl)
{
    auto window = makeWindow();
    window->openShortcuts();
    auto* settings = window->window()->findChild<SettingsPage*>();
    ASSERT_NE(settings, nullptr);
    PaletteButton* control = nullptr;
    // The control is found by its accessible name, taken from the same title function the program
    // uses, so a reworded title does not break the search.
    for (auto* button : settings->findChildren<PaletteButton*>())
        if (button->accessibleName() == Shortcuts::title(Shortcut::dictate))
            control = button;
    ASSERT_NE(control, nullptr);
    const auto caps = control->findChildren<KeyCap*>();
    // Without this check an empty list would pass for both states at once, because all_of and
    // none_of are true when there is nothing to test.
    ASSERT_FALSE(caps.isEmpty());
    const auto lit = [&] { return std::all_of(caps.begin(), caps.end(), [](KeyCap* cap) { return cap->lit(); }); };
    const auto unlit = [&] { return std::none_of(caps.begin(), caps.end(), [](KeyCap* cap) { return cap->lit(); }); };
    EXPECT_TRUE(unlit());
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), control->mapToGlobal(QPointF(4, 4)));
    // The event is sent straight to the control, so the test neither needs nor moves a real
    // pointer. The leave event below goes the same way.
    QCoreApplication::sendEvent(control, &enter);
    EXPECT_TRUE(lit());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control, &leave);
    EXPECT_TRUE(unlit());
}

// Follows a recording through refusal, success and interruption. The hot keys must be let go while
// keys are being recorded, or pressing a combination already in use would set off its action, and
// each end of a recording must ask for them back.
TEST_F(WindowTest, TheRecorderRefusesABareKeyAndStoresAGoodCombination)
{
    auto window = makeWindow();
    window->openShortcuts();
    auto* settings = window->window()->findChild<SettingsPage*>();
    ASSERT_NE(settings, nullptr);
    const KeyCombo before = Settings::shortcut(Shortcut::dictate);

    settings->startRecording(Shortcut::dictate);
    EXPECT_EQ(unbinds, 1);
    const KeyCombo bare{2, 0}; // D alone
    // A returned value is the reason for a refusal; none means the combination was taken. After a
    // refusal the old shortcut stands and the recording goes on, so another key can be tried at
    // once.
    EXPECT_TRUE(settings->offer(bare).has_value());
    EXPECT_EQ(Settings::shortcut(Shortcut::dictate), before);
    EXPECT_EQ(settings->recording(), Shortcut::dictate);

    // The same key as before, now with two modifiers. That alone turns the refusal into an
    // acceptance.
    const KeyCombo chosen{2, KeyCombo::control | KeyCombo::option};
    EXPECT_FALSE(settings->offer(chosen).has_value());
    EXPECT_EQ(Settings::shortcut(Shortcut::dictate), chosen);
    EXPECT_FALSE(settings->recording().has_value());
    // One request to bind for one to unbind: the refused key in between did not end the recording
    // and so did not bring the hot keys back.
    EXPECT_EQ(binds, 1);

    // Leaving the settings ends a recording and gives the hot keys back.
    settings->startRecording(Shortcut::undo);
    // Going to another page stands in for a person who walks away mid-recording. The second bind
    // shows that the hot keys do not stay off.
    window->open(WindowPage::of(WindowPage::Top::agents), QStringLiteral("test"));
    EXPECT_FALSE(settings->recording().has_value());
    EXPECT_EQ(binds, 2);
}

TEST_F(WindowTest, UndoAndClearAreShownWithThePenKeyTheyNeed)
{
    // Sets the pen key explicitly, so the expected cap does not depend on the default. This choice
    // is shown as "Alt".
    Settings::setDrawKey(DrawKey::option);
    // The expected names come from the default pen keys through the same naming the caps use, so
    // the test checks the pairing with the pen key and not the spelling of a key.
    const QString undo = KeyCap::Key::key(PenKeys::undoDefault).name;
    const QString clear = KeyCap::Key::key(PenKeys::clearDefault).name;
    // findChildren leaves out the widget it is called on, so a holder that is itself a cap is
    // added separately. Otherwise a single cap without a container would read as no keys at all.
    const auto capsIn = [](QWidget* holder) {
        QStringList names;
        for (const KeyCap* cap : holder->findChildren<KeyCap*>())
            names << cap->key().name;
        if (auto* cap = qobject_cast<KeyCap*>(holder))
            names << cap->key().name;
        return names;
    };

    auto window = makeWindow();
    window->open(WindowPage::howItWorks(), QStringLiteral("test"));
    auto* page = window->window()->findChild<HowItWorksPage*>();
    ASSERT_NE(page, nullptr);
    // Takes the label's parent as the row, where the caps of that line are found too. Null means
    // there is no such line, which is checked before the caps are read.
    const auto rowOf = [&](const QString& what) -> QWidget* {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text() == what)
                return label->parentWidget();
        return nullptr;
    };
    ASSERT_NE(rowOf(QStringLiteral("Undo the last mark")), nullptr);
    EXPECT_EQ(capsIn(rowOf(QStringLiteral("Undo the last mark"))), (QStringList{QStringLiteral("Alt"), undo}));
    EXPECT_EQ(capsIn(rowOf(QStringLiteral("Clear the marks"))), (QStringList{QStringLiteral("Alt"), clear}));

    // The settings show the same, and while a new undo key is awaited the pen key's cap stands before the
    // listening cap.
    window->openShortcuts();
    auto* settings = window->window()->findChild<SettingsPage*>();
    ASSERT_NE(settings, nullptr);
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    PaletteButton* control = nullptr;
    for (auto* button : settings->findChildren<PaletteButton*>())
        if (button->accessibleName() == Shortcuts::title(Shortcut::undo))
            control = button;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(capsIn(control), (QStringList{QStringLiteral("Alt"), undo}));
    // Starts the recording by a click, as a person would, so the control's own wiring is covered
    // and not just the page's method.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    ASSERT_EQ(settings->recording(), Shortcut::undo);
    ListeningCap* listening = nullptr;
    // The listening cap replaces the key's cap on a later turn of the event loop. The assignment
    // inside the condition keeps the pointer for the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return (listening = settings->findChild<ListeningCap*>()) != nullptr; }));
    EXPECT_EQ(listening->text(), QStringLiteral("Press a key…"));
    // Only the pen key's cap is left beside the listening one: the old undo key is gone while a
    // new one is awaited.
    EXPECT_EQ(capsIn(listening->parentWidget()), QStringList{QStringLiteral("Alt")});
    EXPECT_LT(listening->parentWidget()->findChild<KeyCap*>()->x(), listening->x());
    // A refused key is told in the cap, in white.
    EXPECT_TRUE(settings->offer(KeyCombo{PenKeys::clearDefault, 0}).has_value());
    const auto noted = [&] {
        // Searches the caps anew instead of using the earlier pointer, since the page may have
        // built a new cap to show the refusal.
        for (ListeningCap* cap : settings->findChildren<ListeningCap*>())
            if (cap->text() == QStringLiteral("Clear marks uses that one"))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(noted));
    // Escape gives up the recording; it is not taken as a key for undo.
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_FALSE(settings->recording().has_value());
}

TEST_F(WindowTest, ALongMarkCaptionEndsInAnEllipsisInsteadOfWideningThePage)
{
    // The title of the marked window ends up in the mark's caption, so a long title makes a
    // caption wider than the page at its smallest.
    const Path folder = writeMarkedCapture(
        Settings::saveDirURL(), QStringLiteral("a rather long window title of a document with a long name.txt"));
    ASSERT_FALSE(folder.isEmpty());

    auto window = makeWindow();
    EXPECT_EQ(window->window()->minimumSize(), Look::size) << "the window is never smaller than its pages are made for";
    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* page = window->window()->findChild<CapturePage*>();
    ASSERT_NE(page, nullptr);
    QLabel* caption = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("a01 · ")))
                caption = label;
        return caption != nullptr;
    }));
    auto* area = page->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Lets the pending layout events run, so that the widths compared below are those the page
    // settles on.
    QCoreApplication::processEvents();
    // The content may not be wider than the part of it that can be seen; otherwise the long
    // caption would have stretched the page and pushed the other rows out of view.
    EXPECT_LE(area->widget()->width(), area->viewport()->width()) << "the page's rows fit the view";
    // The size hint asks for room for the whole caption. Being narrower than that is what shows
    // the caption itself gave way.
    EXPECT_LT(caption->width(), caption->sizeHint().width()) << "the caption is given less than its whole text";
}

TEST_F(WindowTest, CheckingThePermissionsNeverHoldsUpTheWindow)
{
    // The microphone check blocks until the test allows an answer, while the other two reply at
    // once. The flag is atomic because the test sets it on its own thread while the check reads it
    // on another.
    struct SlowPermissions final : Permissions {
        std::atomic<bool> answer{false};
        bool micGranted() override
        {
            // A stalled sound server: the answer comes only when the test lets it.
            while (!answer)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        }
        bool axGranted() override { return true; }
        bool screenGranted() override { return false; }
    } slow;
    // Builds the services by hand to put the slow permissions in place of the fixture's. The slow
    // object is declared before the window and so outlives it.
    TolvaWindow::Services services;
    services.platform.trash = &trash;
    services.platform.permissions = &slow;
    auto window = std::make_unique<TolvaWindow>(std::move(services));
    // Were the microphone asked on this thread, the call would not return, because the answer is
    // released only further down. Getting past this line is already part of the proof.
    window->open(WindowPage::ofSettings(SettingsPanel::Section::permissions), QStringLiteral("test"));
    auto* settings = window->window()->findChild<SettingsPage*>();
    ASSERT_NE(settings, nullptr);
    const auto shown = [&] {
        QStringList texts;
        for (const QLabel* label : settings->findChildren<QLabel*>())
            if (label->isVisibleTo(settings))
                texts << label->text();
        return texts;
    };
    // Until the answers are in, the page says that it is checking instead of claiming a state it
    // does not know.
    EXPECT_TRUE(shown().contains(QStringLiteral("Checking…"))) << qPrintable(shown().join('|'));
    slow.answer = true;
    ASSERT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("Missing")); }))
        << qPrintable(shown().join('|'));
    EXPECT_FALSE(shown().contains(QStringLiteral("Checking…")));
    // Microphone and accessibility are granted and the screen is not, so "Allowed" stands twice
    // beside one "Missing".
    EXPECT_EQ(shown().count(QStringLiteral("Allowed")), 2);
    window.reset();
}

TEST_F(WindowTest, ASwitchWritesItsSettingWhenClickedButNotWhenThePageShowsIt)
{
    // Showing the shape page sets its switches from the settings; that writes none of them.
    {
        // The inner block destroys this window before the next one is made, so only one window
        // reacts to the settings at a time.
        auto window = makeWindow();
        window->open(WindowPage::of(WindowPage::Top::shape), QStringLiteral("test"));
        window->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        // Asks whether a value was stored, not what it is. A default written back by the page
        // would read the same, but would pin the setting from then on.
        EXPECT_FALSE(store.isStored(QStringLiteral("shapeCleanup")));
        EXPECT_FALSE(store.isStored(QStringLiteral("shapeAdapt")));
    }

    // Starts from a known off state, so that one click has to end in on.
    Settings::setVoiceCommands(false);
    auto window = makeWindow();
    window->open(WindowPage::ofSettings(SettingsPanel::Section::general), QStringLiteral("test"));
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* settings = window->window()->findChild<SettingsPage*>();
    FirstMouseSwitch* toggle = nullptr;
    for (auto* candidate : settings->findChildren<FirstMouseSwitch*>())
        if (candidate->accessibleName() == QStringLiteral("Spoken commands"))
            toggle = candidate;
    ASSERT_NE(toggle, nullptr);
    QTest::mousePress(toggle, Qt::LeftButton, {}, toggle->rect().center());
    // The setting changes on the press, before the button is let go. The check after the release
    // makes sure that the second half of the click does not switch it back.
    EXPECT_TRUE(Settings::voiceCommands());
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(Settings::voiceCommands());

    // A screen reader or voice control may send either action it is offered; each writes the setting as a click
    // does, so that the change lasts past the page's next look at the settings.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(access, nullptr);
    ASSERT_NE(access->actionInterface(), nullptr);
    // The switch may offer more than one action. The toggle action has to be among them, and the
    // loop below runs whatever is offered.
    const QStringList actions = access->actionInterface()->actionNames();
    ASSERT_TRUE(actions.contains(QAccessibleActionInterface::toggleAction())) << qPrintable(actions.join(','));
    // Matches the state the click left behind. Each action flips it once: the first turns the
    // switch off, a second would turn it on again. The widget, the setting and the state told to
    // assistive technology must agree after every step.
    bool on = true;
    for (const QString& action : actions) {
        access->actionInterface()->doAction(action);
        on = !on;
        EXPECT_EQ(toggle->isChecked(), on) << qPrintable(action);
        EXPECT_EQ(Settings::voiceCommands(), on) << qPrintable(action);
        EXPECT_EQ(access->state().checked, on) << qPrintable(action);
    }
}

TEST_F(WindowTest, ACapturePageTallerThanTheWindowKeepsItsWidthAndFloatsItsScrollerInTheMargin)
{
    auto window = makeWindow();
    QString words;
    // Forty sentences are far more than the smallest window can show, yet fit the very tall one,
    // so one text serves for both states.
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("We went over the plan for the launch again and wrote down who does what. ");
    const Path folder = writeCapture(Settings::saveDirURL(), QStringLiteral("2025-03-07_091502.tolva"), words);
    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    window->window()->resize(Look::size.width(), 2400);
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* area = window->window()->findChild<CapturePage*>()->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // All three conditions are needed before measuring: the view has grown, the text is laid out
    // at more than 600 pixels, and nothing is left to scroll. A maximum of 0 alone would also hold
    // for a page still empty.
    ASSERT_TRUE(waitUntil([&] {
        return area->height() > 1500 && area->widget()->height() > 600 && area->verticalScrollBar()->maximum() == 0;
    }));
    const int wide = area->widget()->width();
    const QRect pane = area->geometry();

    window->window()->resize(Look::size);
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    // The width measured without scrolling must survive the need to scroll. If the scroller took
    // room from the content, the lines would wrap anew as soon as the text outgrew the window.
    EXPECT_EQ(area->widget()->width(), wide);
    EXPECT_EQ(area->geometry().width(), pane.width());
    // Nothing but the floating scroller lies beside the content; it sits in the page's right margin.
    auto* scroller = qobject_cast<OverlayScrollView*>(area);
    ASSERT_NE(scroller, nullptr);
    // The strip beside the content is exactly the page's margin, the same whether or not there is
    // something to scroll.
    EXPECT_EQ(area->width() - area->viewport()->width(), Look::paneInset);
    // The ordinary scroll bar still keeps the range, as read above, but is not drawn; the floating
    // scroller is what a person sees.
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
}

TEST_F(WindowTest, TheCapturePageSetsItsTitleAndTimesInLineBoxesOfTheirStyles)
{
    auto window = makeWindow();
    const Path folder = writeMarkedCapture(Settings::saveDirURL(), QStringLiteral("notes.txt"));
    ASSERT_FALSE(folder.isEmpty());
    window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
    window->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* page = window->window()->findChild<CapturePage*>();
    ASSERT_NE(page, nullptr);
    // Finds the times by their form, minutes and two-digit seconds such as 0:03. The anchors keep
    // out longer texts that merely contain a time.
    const auto times = [&] {
        QList<QLabel*> found;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (QRegularExpression(QStringLiteral("^\\d+:\\d\\d$")).match(label->text()).hasMatch())
                found.append(label);
        return found;
    };
    ASSERT_TRUE(waitUntil([&] { return times().size() >= 2; }));
    QLabel* title = nullptr;
    // The title is recognised by the year, which comes from the date in the capture's folder name.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("2025")))
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->height(), int(lineHeight(TextStyle::heading)));
    for (QLabel* time : times()) {
        EXPECT_EQ(time->height(), int(lineHeight(TextStyle::body))) << qPrintable(time->text());
        // The digits stand centred in the box: as much room above them as below, to the pixel.
        QImage image(time->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Draws the label onto a transparent image without its background, so that a pixel with
        // any real opacity belongs to a digit.
        time->render(&image, {}, {}, QWidget::DrawChildren);
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 64) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        ASSERT_GE(top, 0);
        const QFontMetricsF metrics(time->font());
        // The font's ascent and descent are centred in the line box, and the digits reach from the
        // baseline up to about the height of a capital. In a box of 20 with ascent 12, descent 4
        // and capital height 9, the digits would start at (20 - 16) / 2 + 12 - 9 = 5.
        const double glyphTop = (lineHeight(TextStyle::body) - (metrics.ascent() + metrics.descent())) / 2 +
                                metrics.ascent() - metrics.capHeight();
        EXPECT_NEAR(top, glyphTop, 1.5) << qPrintable(time->text());
        // The bottom is the index of the last inked row, so one is added to get its lower edge. In
        // the example above that edge would lie at 5 + 9 = 14. The allowance of 1.5 pixels absorbs
        // rounding and softened edges.
        EXPECT_NEAR(bottom + 1, glyphTop + metrics.capHeight(), 1.5) << qPrintable(time->text());
    }
}

TEST_F(WindowTest, TheCapturePageShowsTheShapedTextThatWasPastedAndThatCopyCopies)
{
    struct Case {
        bool accepted;
        QString shown;
        QString notShown;
    };
    // Differs from the spoken words early on, "Make it" against "Make this", so a comparison by
    // the first words tells the two texts apart. It also lacks the word "shaped", which the check
    // of the facts line relies on.
    const QString shaped = QStringLiteral("Make it bigger, then ship it.");
    const Case cases[] = {
        {true, shaped, QStringLiteral("Make this bigger")},
        // A shaped text that failed its test never reached the app: the page shows the words that did.
        {false, QStringLiteral("Make this bigger"), shaped},
    };
    for (const Case& c : cases) {
        auto window = makeWindow();
        // The list belongs to the fixture and would otherwise still hold the copy from the round
        // before.
        copies.clear();
        const Path folder = writeMarkedCapture(Settings::saveDirURL(), QStringLiteral("notes.txt"));
        ASSERT_FALSE(folder.isEmpty());
        // The record is written before the capture is opened, so the page finds it on its first
        // reading. A reason goes with it only when the shaped text was turned down.
        ASSERT_TRUE(Cleanup::writeShape(shaped, QStringLiteral("local"), 640, c.accepted,
                                        c.accepted ? std::nullopt : std::optional(QStringLiteral("shorter")), folder));
        window->open(WindowPage::ofCapture(folder), QStringLiteral("test"));
        auto* page = window->window()->findChild<CapturePage*>();
        ASSERT_NE(page, nullptr);
        QStringList texts;
        // Starting at -1 separates a text that was not found from one at the very top of the page.
        int shownAt = -1, markAt = -1;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            texts << shownText(*label);
            if (shownText(*label).startsWith(c.shown))
                shownAt = label->mapTo(page, QPoint()).y();
            if (shownText(*label).startsWith(QStringLiteral("a01 · Mousepad")))
                markAt = label->mapTo(page, QPoint()).y();
        }
        EXPECT_GE(shownAt, 0) << c.accepted << ": " << qPrintable(texts.join('|'));
        // The other version must be absent from the page altogether, so a person cannot mistake it
        // for what was pasted.
        EXPECT_FALSE(texts.join('|').contains(c.notShown)) << c.accepted;
        EXPECT_GT(markAt, shownAt) << "the mark follows the words it was drawn during";
        EXPECT_EQ(texts.join('|').contains(QStringLiteral("shaped")), c.accepted) << "the facts say it was shaped";
        page->copy();
        ASSERT_EQ(copies.size(), 1u);
        // Only the beginning is compared, because the capture has a mark and the copied words go
        // on to say where the marks are kept.
        EXPECT_TRUE(copies[0].first.startsWith(c.accepted ? shaped : QStringLiteral("Make this bigger. Then ship it.")))
            << qPrintable(copies[0].first);
        // The next round writes to the same folder name. Removing the folder keeps this round's
        // shape record and mark from leaking into it.
        QDir(folder).removeRecursively();
    }
}

namespace {

/// The titles of the menu that a click on `button` opens; the menu is closed again.
QStringList menuTitles(PaletteButton* button)
{
    QStringList titles;
    bool looked = false;
    QTimer probe;
    // Has to be set up before the click, because the click is what opens the menu. The callback
    // fills the two variables above, which outlive the timer since they were declared before it.
    whenMenuOpens(probe, [&](QMenu& menu) {
        // Entries are gathered both from the actions and from labels inside the menu, as an entry
        // may be drawn by a widget and leave its action without text. A title may therefore appear
        // twice, so callers ask whether it is contained and do not count.
        for (QAction* action : menu.actions())
            titles << action->text();
        for (QLabel* label : menu.findChildren<QLabel*>())
            titles << label->text();
        looked = true;
        menu.close();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    (void)waitUntil([&] { return looked; });
    // Empty if no menu opened in time. Callers therefore look for an entry that must be there as
    // well as for one that must not, so an empty list cannot pass.
    return titles;
}

} // namespace

TEST_F(WindowTest, TheShapePageOffersTheLocalModelOnlyWhereItRunsTellsItsSizeAndAsksBeforeTheDownload)
{
    // The size of 1.5 million is what the page later tells as "2 MB", rounded to whole megabytes.
    // The model comes from a server of the test's own, whose requests can be counted.
    const auto server = serveModel(store, 1'500'000);
    // The page and the engine choice read the one store of the model, as in the program.
    LocalModel& model = LocalModel::shared();
    // The model is shared by the whole process, so the test first makes sure that it starts
    // without a download.
    ASSERT_EQ(model.state().phase, LocalModel::Phase::notDownloaded);
    localModel = &model;
    // The preview set below holds beyond this test. Taking it back in a destructor also covers the
    // case where a failed ASSERT leaves the test early.
    struct Reset {
        ~Reset() { ShapeRunner::preview(std::nullopt); }
    } reset;

    // Where the model cannot run, a chosen local model counts as none and is not offered.
    ShapeRunner::preview(false);
    // The setting asks for the local model while the preview says it cannot run. The page then
    // shows "Off", the engine in effect, and not the one chosen.
    Settings::setShapeModel(ShapeModel::local);
    {
        auto window = makeWindow();
        window->open(WindowPage::of(WindowPage::Top::shape), QStringLiteral("test"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        auto* page = window->window()->findChild<ShapePage*>();
        PaletteButton* engine = pillOf(page, QStringLiteral("Off"));
        ASSERT_NE(engine, nullptr) << "the engine in effect";
        EXPECT_EQ(showing(page, QStringLiteral("On this computer")), 0);
        const QStringList offered = menuTitles(engine);
        EXPECT_TRUE(offered.contains(QStringLiteral("Cloud"))) << qPrintable(offered.join('|'));
        EXPECT_FALSE(offered.contains(QStringLiteral("On this computer"))) << qPrintable(offered.join('|'));
        // Where the model cannot run, even its size is not looked up.
        EXPECT_TRUE(server->requests().empty()) << "nothing asked of the model server";
    }

    ShapeRunner::preview(true);
    // The window is made after the preview has changed, so its page starts from the new answer.
    // The chosen engine was not touched and now takes effect.
    auto window = makeWindow();
    window->open(WindowPage::of(WindowPage::Top::shape), QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    auto* page = window->window()->findChild<ShapePage*>();
    ASSERT_NE(pillOf(page, QStringLiteral("On this computer")), nullptr);
    // Before anything is downloaded the page tells how large the model is, and that nothing is shaped meanwhile.
    EXPECT_TRUE(waitUntil([&] { return showing(page, QStringLiteral("not downloaded, 2 MB")) == 1; }, 10s));
    EXPECT_EQ(showing(page, QStringLiteral("nothing is shaped until the model is downloaded")), 1);
    EXPECT_EQ(showing(page, QStringLiteral("Make it concise")), 0) << "the local model makes nothing concise";
    EXPECT_EQ(showing(page, QStringLiteral("Use the cloud while the model downloads")), 1);

    PaletteButton* download = pillOf(page, QStringLiteral("Download"));
    ASSERT_NE(download, nullptr);
    QTest::mouseClick(download, Qt::LeftButton, {}, download->rect().center());
    // The click on Download brings up the question and nothing more. The model's state is checked
    // before the answer, so a download started too early would be caught.
    ASSERT_TRUE(waitUntil([&] { return ConfirmOverlay::showing(window->window()) != nullptr; }, 10s));
    EXPECT_EQ(showing(ConfirmOverlay::showing(window->window()),
                      QStringLiteral("Download the model for this computer? It takes 2 MB.")),
              1);
    EXPECT_EQ(model.state().phase, LocalModel::Phase::notDownloaded) << "nothing starts before the answer";
    // Return accepts the question. The key goes to the window, not to a button of the overlay.
    QTest::keyClick(window->window(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return model.isReady(); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return showing(page, QStringLiteral("ready")) == 1; }));
    EXPECT_EQ(showing(page, QStringLiteral("nothing is shaped until the model is downloaded")), 0);
    // At least one, since the callback may come for more than one change along the way; the test
    // needs to know only that it came.
    EXPECT_GE(engineChanges, 1) << "the helper is woken for the new model";

    // The cloud's model is the one that makes a text concise.
    Settings::setShapeModel(ShapeModel::cloud);
    // The engine was changed in the settings behind the page's back. Going to another page and
    // back makes the shape page show itself according to the new choice.
    window->open(WindowPage::of(WindowPage::Top::captures), QStringLiteral("test"));
    window->open(WindowPage::of(WindowPage::Top::shape), QStringLiteral("test"));
    EXPECT_EQ(showing(page, QStringLiteral("Make it concise")), 1);
    EXPECT_EQ(showing(page, QStringLiteral("Use the cloud while the model downloads")), 0);
}

namespace {

/// Takes the addresses the program hands to the person's browser or mail program.
class OpenedAddresses : public QObject {
    Q_OBJECT
public:
    OpenedAddresses()
    {
        // Qt finds the receiving slot by its name, so "open" has to match the slot below and the
        // class needs its meta-object. From here on links of these two kinds reach this object and
        // do not start a browser or mail program.
        for (const QString& scheme : {QStringLiteral("https"), QStringLiteral("mailto")})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedAddresses() override
    {
        // Qt keeps the handlers for the whole process and would go on calling an object that is
        // gone, so each scheme set in the constructor is released here.
        for (const QString& scheme : {QStringLiteral("https"), QStringLiteral("mailto")})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    // Keeps the addresses in the order in which they were opened, which the test compares with the
    // order of the links.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST_F(WindowTest, AboutLinksToTheMakersWebSiteAndContactAddressOrSaysTheyAreNotSetUp)
{
    OpenedAddresses addresses;
    {
        auto window = makeWindow();
        window->open(WindowPage::ofSettings(SettingsPanel::Section::about), QStringLiteral("test"));
        // Neither address has been set on the fixture yet. There must be no link at all then, not
        // one that leads nowhere.
        EXPECT_TRUE(window->window()->findChildren<LinkLabel*>().isEmpty());
        int unset = 0;
        for (QLabel* label : window->window()->findChild<SettingsPage*>()->findChildren<QLabel*>())
            unset += label->isVisible() && label->text() == QStringLiteral("Not set up in this build");
        // One for the web site and one for the contact address.
        EXPECT_EQ(unset, 2);
    }

    // Both are set before the window is made, since the services take their values at that moment.
    website = QUrl(QStringLiteral("https://tolva.example/"));
    contact = QUrl(QStringLiteral("mailto:hello@tolva.example"));
    auto window = makeWindow();
    window->open(WindowPage::ofSettings(SettingsPanel::Section::about), QStringLiteral("test"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    QStringList shown;
    for (LinkLabel* link : window->window()->findChildren<LinkLabel*>()) {
        ASSERT_TRUE(link->isVisible());
        shown << link->text();
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    }
    picture(window->window(), QStringLiteral("page-settings-about-links"));
    // The links show the bare host and the bare mail address. What is opened must nevertheless be
    // the full address with its scheme, as the next check requires.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("tolva.example"), QStringLiteral("hello@tolva.example")}));
    EXPECT_EQ(addresses.opened, (QList<QUrl>{website, contact}));
}

TEST_F(WindowTest, TheWindowOpensWithNoFieldOrControlHoldingTheFocusAndAPageChangeHandsNoneOn)
{
    auto window = makeWindow();
    window->open(QStringLiteral("status menu"));
    QWidget* shown = window->window();
    // A widget can have the keyboard focus only in the active window. Checking earlier would find
    // no focus in the field for the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return shown->isActiveWindow(); }));
    QLineEdit* search = window->capturesPage()->searchField();
    EXPECT_FALSE(search->hasFocus()) << "no caret blinks in the search field";
    // The focus rests on the window itself, so keys still arrive there although no control is
    // marked.
    EXPECT_EQ(QApplication::focusWidget(), shown);

    // A click puts the caret in the field; leaving the page takes it away, and no field of the next page gets it.
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    // Makes sure the field really had the focus; otherwise the loop below would prove nothing
    // about taking it away.
    ASSERT_TRUE(search->hasFocus());
    for (const WindowPage& page : {WindowPage::of(WindowPage::Top::dictionary), WindowPage::of(WindowPage::Top::shape),
                                   WindowPage::of(WindowPage::Top::captures)}) {
        window->open(page, QStringLiteral("test"));
        EXPECT_EQ(QApplication::focusWidget(), shown) << int(page.kind);
    }

    // Closed and opened again, it comes back the same way; Tab then moves to the first control.
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    // The field is focused again before closing, so the check after reopening shows that the old
    // focus is not brought back with the window.
    shown->close();
    window->open(QStringLiteral("status menu"));
    ASSERT_TRUE(waitUntil([&] { return shown->isActiveWindow(); }));
    EXPECT_FALSE(search->hasFocus());
    QTest::keyClick(shown, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), shown);
}

// Walks through the pages at two sizes with the longest texts a person might bring, and looks for
// texts that are cut off or do not fit. An empty library comes first, because its placard
// disappears as soon as there are captures.
TEST_F(WindowTest, EveryPageHoldsItsTextsWholeInTheSmallestAndALargeWindowWithLongWordsOfAPerson)
{
    const QSize sizes[] = {Look::size, QSize(1600, 1000)};
    // The size is set before opening, so the page is laid out for it from the start. The result
    // says whether the window came on screen, and callers assert on it.
    const auto openAt = [](TolvaWindow& window, QSize size) {
        window.window()->resize(size);
        window.open(QStringLiteral("test"));
        return QTest::qWaitForWindowExposed(window.window());
    };
    // A new library: the captures page shows its placard, every line of it.
    {
        auto window = makeWindow();
        QWidget* shown = window->window();
        for (const QSize size : sizes) {
            ASSERT_TRUE(openAt(*window, size));
            ASSERT_TRUE(waitUntil([&] { return showing(shown, CapturesPage::emptyText()) == 1; }, 10s));
            ASSERT_TRUE(waitUntil([&] { return settled(shown); }));
            picture(shown, QStringLiteral("page-captures-empty-%1").arg(size.width()));
            const QStringList faults = layoutFaults(shown);
            EXPECT_TRUE(faults.isEmpty()) << size.width() << ":\n" << qPrintable(faults.join('\n'));
        }
    }

    // A person's data at its longest: the library's path, a capture's words, a mark over a window of a long title,
    // an agent's name and folder, a dictionary word and a learned spelling.
    const Path library = dir.file(QStringLiteral("Library of the garden committee, with the quarterly planning "
                                                 "notes and voice memos of every member, kept for the whole year"));
    ASSERT_TRUE(Files::makeFolder(library));
    // Changed after the first window is gone, so the windows made below start in the long-named
    // library from the outset.
    Settings::setSaveDirPath(library);
    // The word list's file is set for the whole process. The guard below puts the default back
    // however the test ends, so later tests do not use a file in a deleted folder.
    WordList::setFile(dir.file(QStringLiteral("dictionary.json")));
    struct Reset {
        ~Reset() { WordList::setFile(WordList::defaultFile()); }
    } reset;
    const Path marked = writeMarkedCapture(
        library, QStringLiteral("Quarterly planning notes for the garden committee, second draft with comments from "
                                "everyone who came to the meeting on Tuesday evening.txt"));
    ASSERT_FALSE(marked.isEmpty());
    ASSERT_FALSE(writeCapture(library, QStringLiteral("2025-03-09_091502.tolva"),
                              QStringLiteral("Remind me to water the plants on Friday and to call the garden centre "
                                             "about the delivery of the compost before the weekend starts"))
                     .isEmpty());
    const Path listeners = Paths::join(library, QStringLiteral(".listeners"));
    ASSERT_TRUE(Files::makeFolder(listeners));
    const QJsonObject agent{
        {"id", "planner"},
        {"pid", qint64(QCoreApplication::applicationPid())},
        {"label", "Quarterly planning assistant of the garden committee, second instance"},
        {"cwd", "/home/someone/projects/garden-committee/quarterly-planning/notes-and-voice-memos/2025/spring"},
        {"mode", "listen"}};
    ASSERT_TRUE(Files::writeAtomically(Paths::join(listeners, QStringLiteral("planner.json")),
                                       *Json::write(agent, Json::Form::compact)));
    // The returned word is needed again below: the learned spelling is tied to it.
    const auto word = WordList::add(QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis Incorporated"));
    ASSERT_TRUE(word);
    // What was heard, what it should be, and when it was learned. This fills the dictionary's
    // second tab with a spelling as long as the word itself.
    ASSERT_TRUE(WordRules::learn({QStringLiteral("new moan oh ultra microscopic silico volcano coniosis"),
                                  QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis Incorporated"),
                                  QStringLiteral("2025-03-09T09:15:02Z")},
                                 *word));

    struct Stop {
        WindowPage page;
        QString name;
    };
    std::vector<Stop> stops{
        {WindowPage::of(WindowPage::Top::captures), QStringLiteral("captures")},
        {WindowPage::ofCapture(marked), QStringLiteral("capture")},
        {WindowPage::of(WindowPage::Top::agents), QStringLiteral("agents")},
        {WindowPage::of(WindowPage::Top::dictionary), QStringLiteral("dictionary")},
        {WindowPage::of(WindowPage::Top::shape), QStringLiteral("shape")},
        {WindowPage::howItWorks(), QStringLiteral("how-it-works")},
    };
    // Takes the sections from the program's own list, so a section added later is checked without
    // a change here.
    for (const SettingsPanel::Section section : SettingsPanel::allSections)
        stops.push_back({WindowPage::ofSettings(section), QStringLiteral("settings-") + SettingsPanel::title(section)});

    auto window = makeWindow();
    QWidget* shown = window->window();
    for (const QSize size : sizes) {
        ASSERT_TRUE(openAt(*window, size));
        // The library holds two captures by now, the marked one and the reminder. Waiting for both
        // keeps the list from being measured half filled.
        ASSERT_TRUE(waitUntil([&] { return window->capturesPage()->model().rowCount() == 2; }, 10s));
        for (const Stop& stop : stops) {
            window->open(stop.page, QStringLiteral("test"));
            // The agents appear some time after the page opens, so their page gets an extra wait.
            // Its result is dropped on purpose; the layout checks below are what decide.
            if (stop.page.kind == WindowPage::Kind::top && stop.page.top == WindowPage::Top::agents)
                (void)waitUntil([&] { return showing(shown, agent.value("label").toString()) > 0; });
            // The page shows what it built on the turns of the event loop after it opens.
            ASSERT_TRUE(waitUntil([&] { return settled(shown); })) << qPrintable(stop.name);
            // A scroll view fits content rebuilt as its page shows on a later turn.
            (void)waitUntil([&] { return layoutFaults(shown).isEmpty(); }, 1s);
            const QString where = QStringLiteral("%1 at %2×%3").arg(stop.name).arg(size.width()).arg(size.height());
            picture(shown, QStringLiteral("page-%1-%2").arg(stop.name).arg(size.width()));
            QStringList elided;
            // Texts shortened by an ellipsis are gathered apart from the faults. They do not fail
            // the test but are printed, so that someone reading the output can judge whether the
            // shortening is acceptable.
            const QStringList faults = layoutFaults(shown, &elided);
            EXPECT_TRUE(faults.isEmpty()) << qPrintable(where) << ":\n" << qPrintable(faults.join('\n'));
            if (!elided.isEmpty())
                std::printf("%s ends in an ellipsis: %s\n", qPrintable(where), qPrintable(elided.join(" | ")));
        }
        // Removing the long word asks first, the word in the question.
        window->open(WindowPage::of(WindowPage::Top::dictionary), QStringLiteral("test"));
        // The tab is picked explicitly, since the round for the first size ends on the learned
        // spellings.
        PaletteButton* words = pillOf(shown->findChild<DictionaryPage*>(), QStringLiteral("Words"));
        ASSERT_NE(words, nullptr);
        QTest::mouseClick(words, Qt::LeftButton, {}, words->rect().center());
        ASSERT_TRUE(waitUntil([&] { return settled(shown); }));
        PaletteButton* remove = pillOf(shown->findChild<DictionaryPage*>(), QStringLiteral("Remove"));
        ASSERT_NE(remove, nullptr);
        QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
        ASSERT_TRUE(ConfirmOverlay::showing(shown));
        ASSERT_TRUE(waitUntil([&] { return settled(shown); }));
        picture(shown, QStringLiteral("page-dictionary-remove-%1").arg(size.width()));
        const QStringList asked = layoutFaults(shown);
        EXPECT_TRUE(asked.isEmpty()) << "remove at " << size.width() << ":\n" << qPrintable(asked.join('\n'));
        // The question is dismissed, not confirmed: the word has to be there again for the second
        // size, and the overlay must be out of the way of the next click.
        ConfirmOverlay::showing(shown)->dismiss();

        // The dictionary's learned spellings, a tab of their own.
        PaletteButton* learned = pillOf(shown->findChild<DictionaryPage*>(), QStringLiteral("Learned"));
        ASSERT_NE(learned, nullptr);
        QTest::mouseClick(learned, Qt::LeftButton, {}, learned->rect().center());
        ASSERT_TRUE(waitUntil([&] { return settled(shown); }));
        // The spelling has to be shown once, in full. A shortened text would not hold the whole of
        // it.
        EXPECT_EQ(showing(shown, QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis Incorporated")), 1);
        picture(shown, QStringLiteral("page-dictionary-learned-%1").arg(size.width()));
        const QStringList faults = layoutFaults(shown);
        EXPECT_TRUE(faults.isEmpty()) << "learned at " << size.width() << ":\n" << qPrintable(faults.join('\n'));
    }
}

#include "WindowTest.moc"
