/*
 * Builds the main window, with a sidebar beside a stack of pages, and steers which page is shown.
 * Every change of page goes through select(), which records it in m_page, prepares the capture or
 * settings page, and updates the sidebar. The open calls select a page where needed and end in
 * bringForward(), which places the window the first time. Moves and resizes restart a timer that
 * stores the frame once they stop. Services are handed to the pages at construction, while hooks
 * such as onQuit are looked up when used.
 */
#include "ui/window/TolvaWindow.h"
#include "ui/window/PageParts.h"

#include "base/Log.h"
#include "cleanup/Cleanup.h"
#include "cleanup/CleanupRecords.h"
#include "library/CaptureIndex.h"
#include "settings/Settings.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/SidebarRow.h"
#include "ui/window/AgentsPage.h"
#include "ui/window/CapturePage.h"
#include "ui/window/CapturesPage.h"
#include "ui/window/DictionaryPage.h"
#include "ui/window/HowItWorksPage.h"
#include "ui/window/SettingsPage.h"
#include "ui/window/ShapePage.h"
#include "ui/window/WindowFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolva {
namespace {

/// Closing the window only hides it; Tolva stays in the tray.
class MainWindow : public QWidget {
public:
    using QWidget::QWidget;
    /// The window was moved or resized while shown.
    std::function<void()> onFrameChanged;

protected:
    // Qt hides a closed widget unless it is set to be deleted on close, so the window and its
    // pages stay alive for the next bringForward(). The palette menu is closed first so that it
    // doesn't stay behind.
    void closeEvent(QCloseEvent* event) override
    {
        PaletteMenu::closeCurrent();
        QWidget::closeEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        // A question left standing is not there when the window comes back.
        if (auto* overlay = ConfirmOverlay::showing(this))
            overlay->dismiss();
        QWidget::hideEvent(event);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        frameChanged();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        frameChanged();
    }

private:
    // Moves and resizes of a hidden window are left out, as are those before the constructor has
    // set the hook.
    void frameChanged()
    {
        if (isVisible() && onFrameChanged)
            onFrameChanged();
    }
};

// Both placeWindow() and saveFrame() measure against this rectangle, so a stored frame is read
// back by the same reference. Without a primary screen it is empty.
QRect primaryGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

// The services are moved into m_services first, so the body must read them from there; the
// parameter has been emptied.
TolvaWindow::TolvaWindow(Services services) : m_services(std::move(services)), m_window(std::make_unique<MainWindow>())
{
    // m_window was just made as a MainWindow, which the cast needs to reach onFrameChanged.
    auto& window = static_cast<MainWindow&>(*m_window);
    window.setWindowTitle(QStringLiteral("Tolva"));
    window.setObjectName(QStringLiteral("TolvaWindow"));
    window.resize(Look::size);
    // The layouts of every page are made for at least this size.
    window.setMinimumSize(Look::size);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    // A dark grey, about 26 of 255 in each channel. Child widgets inherit this palette, so the
    // pages start out with white text unless they set their own.
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.102f, 0.102f, 0.102f));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Base, Look::well());
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 120));
    window.setPalette(palette);

    auto* outer = new QHBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QVBoxLayout* sideColumn = nullptr;
    // Fills in sideColumn, the layout that takes the sidebar rows further down.
    QWidget* side = PageParts::sidebar(sideColumn);
    m_stack = new QStackedWidget;
    outer->addWidget(side);
    outer->addWidget(m_stack, 1);

    // The index gets functions instead of a finished text, so each call asks Cleanup for its
    // present answer.
    CaptureIndex::TextSource cleanup{[](const Path& folder) { return Cleanup::pastedText(folder); },
                                     [] { return Cleanup::versionKey(); }};
    m_captures = new CapturesPage(std::make_unique<CaptureIndex>(std::move(cleanup)));
    m_captures->onOpenCapture = [this](const Path& folder) { select(WindowPage::ofCapture(folder)); };
    CapturePage::Actions captureActions;
    captureActions.back = [this] { select(WindowPage::of(WindowPage::Top::captures)); };
    captureActions.send = m_services.send;
    captureActions.copy = m_services.copyTranscript;
    // The folder leaves the index before the list is shown, so the list doesn't come up with a
    // capture that has been deleted.
    captureActions.deleted = [this](const Path& folder) {
        m_captures->index().remove(folder);
        select(WindowPage::of(WindowPage::Top::captures));
    };
    // The trash is dereferenced here, so the platform must provide one.
    m_capture = new CapturePage(*m_services.platform.trash, std::move(captureActions));
    m_agents = new AgentsPage;
    m_dictionary = new DictionaryPage;
    m_shape = new ShapePage(m_services.localModel, m_services.shapeEngineChanged);
    m_howItWorks = new HowItWorksPage;
    SettingsPage::Actions settingsActions;
    settingsActions.back = [this] { select(WindowPage::of(WindowPage::Top::captures)); };
    // The hook is read at the click, so it may be set after construction or left empty. Passing
    // onOpenLibrary itself would copy whatever it holds now. The update and quit actions below
    // work the same way.
    settingsActions.openLibrary = [this] {
        if (onOpenLibrary)
            onOpenLibrary();
    };
    settingsActions.checkUpdates = [this] {
        if (onCheckUpdates)
            onCheckUpdates();
    };
    settingsActions.quit = [this] {
        if (onQuit)
            onQuit();
    };
    settingsActions.sweepAudio = m_services.sweepAudio;
    settingsActions.fadeSettingChanged = m_services.fadeSettingChanged;
    settingsActions.unbindHotKeys = m_services.unbindHotKeys;
    settingsActions.bindHotKeys = m_services.bindHotKeys;
    settingsActions.keysChanged = m_services.keysChanged;
    settingsActions.storedKeyCode = m_services.storedKeyCode;
    settingsActions.supportedLocales = m_services.supportedLocales;
    settingsActions.website = m_services.website;
    settingsActions.contact = m_services.contact;
    m_settings = new SettingsPage(m_services.platform, std::move(settingsActions));
    // The stack takes ownership of the pages. Their order has no effect on navigation, since
    // select() switches by pointer and not by index.
    for (QWidget* page : std::initializer_list<QWidget*>{m_captures, m_capture, m_agents, m_dictionary, m_shape,
                                                         m_howItWorks, m_settings})
        m_stack->addWidget(page);

    const std::tuple<QString, QString, WindowPage> rows[] = {
        {QStringLiteral("Captures"), QStringLiteral("icon-mic"), WindowPage::of(WindowPage::Top::captures)},
        {QStringLiteral("Agents"), QStringLiteral("icon-robot"), WindowPage::of(WindowPage::Top::agents)},
        {QStringLiteral("Dictionary"), QStringLiteral("icon-book-open"), WindowPage::of(WindowPage::Top::dictionary)},
        {QStringLiteral("Shape"), QStringLiteral("icon-magic-wand"), WindowPage::of(WindowPage::Top::shape)},
    };
    for (const auto& [title, icon, page] : rows) {
        // The page is captured by value because the rows array ends with the constructor. The same
        // page is kept beside the row in m_rows, where select() compares it to mark the current
        // one.
        auto* row = new SidebarRow(title, icon, [this, page] { select(page); });
        m_rows.emplace_back(page, row);
        sideColumn->addWidget(row);
    }
    // The stretch takes up the free height and pushes the last two rows to the bottom.
    sideColumn->addStretch();
    auto* how = new SidebarRow(QStringLiteral("How it works"), QStringLiteral("icon-question-circle"),
                               [this] { select(WindowPage::howItWorks()); });
    m_rows.emplace_back(WindowPage::howItWorks(), how);
    sideColumn->addWidget(how);
    auto* settings = new SidebarRow(QStringLiteral("Settings"), QStringLiteral("icon-gear"),
                                    [this] { select(WindowPage::ofSettings(SettingsPanel::Section::general)); });
    m_rows.emplace_back(WindowPage::ofSettings(SettingsPanel::Section::general), settings);
    sideColumn->addWidget(settings);
    m_sidebar = side;

    // Needs the pages, the rows and m_sidebar in place, as select() uses them all.
    select(WindowPage::of(WindowPage::Top::captures));

    // A drag or a resize moves the window many times a second; the frame is saved once it comes to rest.
    m_saveFrame.setSingleShot(true);
    // Each move starts the 300 ms again: with events at 0, 100 and 200 ms, the frame is saved
    // once, at about 500 ms.
    m_saveFrame.setInterval(300);
    connect(&m_saveFrame, &QTimer::timeout, this, &TolvaWindow::saveFrame);
    window.onFrameChanged = [this] { m_saveFrame.start(); };
}

TolvaWindow::~TolvaWindow() = default;

// Puts the window where it was last left, as far as the present screens allow. When no frame comes
// back, the window keeps the size set in the constructor.
void TolvaWindow::placeWindow()
{
    std::vector<QRect> available;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        available.push_back(primary->availableGeometry());
    // The primary screen was added first and is skipped here, so it heads the list and appears in
    // it once.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            available.push_back(screen->availableGeometry());
    if (const auto frame = WindowFrame::placed(Settings::settingsFrame(), available, primaryGeometry(), Look::size))
        m_window->setGeometry(*frame);
}

void TolvaWindow::saveFrame()
{
    // A full-screen window keeps the frame it had before, to return to.
    if (m_window->isFullScreen() || !m_window->isVisible())
        return;
    Settings::setSettingsFrame(WindowFrame::toStored(m_window->geometry(), primaryGeometry()));
}

// The single way to change the page. An open menu or question belongs to the page being left, so
// both go first.
void TolvaWindow::select(const WindowPage& page)
{
    PaletteMenu::closeCurrent();
    if (auto* overlay = ConfirmOverlay::showing(m_window.get()))
        overlay->dismiss();
    m_page = page;
    QWidget* shown = m_captures;
    switch (page.kind) {
    case WindowPage::Kind::top:
        switch (page.top) {
        case WindowPage::Top::captures: shown = m_captures; break;
        case WindowPage::Top::agents: shown = m_agents; break;
        case WindowPage::Top::dictionary: shown = m_dictionary; break;
        case WindowPage::Top::shape: shown = m_shape; break;
        }
        break;
    case WindowPage::Kind::capture:
        // The capture is loaded before its page comes to the front, so the page doesn't appear
        // with the one shown before.
        m_capture->show(page.capture);
        shown = m_capture;
        break;
    case WindowPage::Kind::settings:
        m_settings->showSection(page.section);
        shown = m_settings;
        break;
    case WindowPage::Kind::howItWorks: shown = m_howItWorks; break;
    }
    // A page that changes hands the keyboard focus to none of its controls: a field left with the caret on the
    // page going away gives it back to the window, instead of passing it to the new page's first field.
    if (const QWidget* focused = QApplication::focusWidget(); focused && m_stack->isAncestorOf(focused))
        m_window->setFocus(Qt::OtherFocusReason);
    // The settings bring their own sidebar, headed by the way back.
    m_sidebar->setVisible(page.kind != WindowPage::Kind::settings);
    m_stack->setCurrentWidget(shown);
    for (const auto& [rowPage, row] : m_rows) {
        // Top pages must match in kind and in page, while for settings the kind alone is enough,
        // whatever the section. A single capture has no row of its own, so it marks Captures.
        const bool selected =
            rowPage.kind == page.kind && (page.kind != WindowPage::Kind::top || rowPage.top == page.top);
        row->setSelected(selected || (page.kind == WindowPage::Kind::capture && rowPage.kind == WindowPage::Kind::top &&
                                      rowPage.top == WindowPage::Top::captures));
    }
}

void TolvaWindow::bringForward()
{
    QWidget& window = *m_window;
    // Only the first opening places the window; later ones leave it where the person put it.
    if (!m_placed) {
        m_placed = true;
        placeWindow();
    }
    // A window that opens holds the keyboard focus itself: no field shows a caret and no control a ring until
    // the person clicks into one or moves there with Tab.
    if (!window.isVisible() || window.isMinimized())
        window.setFocus(Qt::OtherFocusReason);
    // A minimized window has to be restored first, as show() alone would leave it minimized.
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

// Opens on the list of captures. When welcomeFirst returns true it has taken over the opening, and
// nothing is logged or shown here.
void TolvaWindow::open(const QString& reason)
{
    if (welcomeFirst && welcomeFirst(reason))
        return;
    Log::write(QStringLiteral("window: opened (%1)").arg(reason));
    const bool showing = m_window->isVisible() || m_window->isMinimized();
    const bool onCaptures = m_page.kind == WindowPage::Kind::capture ||
                            (m_page.kind == WindowPage::Kind::top && m_page.top == WindowPage::Top::captures);
    // A window already showing the list or a single capture stays as it is, so someone reading a
    // capture isn't thrown back to the list. A hidden window, or one on another page, goes to the
    // list.
    if (!(showing && onCaptures))
        select(WindowPage::of(WindowPage::Top::captures));
    bringForward();
}

// Goes to the given page even if the window already shows another one.
void TolvaWindow::open(const WindowPage& page, const QString& reason)
{
    if (welcomeFirst && welcomeFirst(reason))
        return;
    Log::write(QStringLiteral("window: opened (%1)").arg(reason));
    select(page);
    bringForward();
}

// Unlike the open calls, this one doesn't ask welcomeFirst and writes no log line.
void TolvaWindow::openShortcuts()
{
    select(WindowPage::ofSettings(SettingsPanel::Section::shortcuts));
    bringForward();
}

void TolvaWindow::captureFinished() { m_captures->index().captureFinished(); }

// Works on the settings page directly, whichever page is in front.
void TolvaWindow::yieldMicrophone() { m_settings->stopSoundCheck(); }

void TolvaWindow::installMainMenu()
{
    // The window's own key commands stand in for a menu bar: this desktop has no global one.
    const auto add = [this](const QString& title, const QKeySequence& keys, std::function<void()> action) {
        // The window owns the action, and the shortcut works only while that window is active.
        auto* item = new QAction(title, m_window.get());
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, std::move(action));
        m_window->addAction(item);
    };
    add(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] {
        // Skipped while a question stands, because select() would dismiss it unanswered.
        if (!ConfirmOverlay::showing(m_window.get()))
            select(WindowPage::ofSettings(SettingsPanel::Section::general));
    });
    add(QStringLiteral("Find"), QKeySequence::Find, [this] {
        select(WindowPage::of(WindowPage::Top::captures));
        // The focus is set after select(), which would otherwise take it away from a field inside
        // the stack.
        m_captures->searchField()->setFocus();
    });
    // Takes the same way as the window's close button, through closeEvent(), so the window is only
    // hidden.
    add(QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { m_window->close(); });
    add(QStringLiteral("Quit Tolva"), QKeySequence::Quit, [this] {
        if (onQuit)
            onQuit();
    });
}

} // namespace tolva
