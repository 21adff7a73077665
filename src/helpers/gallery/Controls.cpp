// The shared controls, laid out in one dark window for the gallery.
#include "app/StatusMenu.h"
#include "settings/Theme.h"
#include "ui/kit/BackRow.h"
#include "ui/kit/Colors.h"
#include "ui/kit/ConfirmOverlay.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/FirstMouseSwitch.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/Look.h"
#include "ui/kit/PaletteButton.h"
#include "ui/kit/PaletteMenu.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/WindowParts.h"
#include "ui/lumo/VoiceStringsView.h"

#include <QApplication>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace tolva {
namespace {

// The button is made without a parent, so whatever layout or row receives it must take it over.
// The title is also set as the accessible name, so that assistive tools and the desktop tests can
// find the pill by its visible words.
PaletteButton* makePill(const QString& title, WindowParts::Chevron chevron = WindowParts::Chevron::none,
                        std::optional<QString> icon = std::nullopt, WindowParts::Pill kind = WindowParts::Pill::plain)
{
    auto* button = new PaletteButton;
    WindowParts::pill(*button);
    WindowParts::setPill(*button, title, chevron, icon, kind);
    button->setAccessibleName(title);
    return button;
}

// Each icon stands in a label of its own with its name as the tooltip, so a picture can be traced
// to its name by pointing at it.
QWidget* iconStrip()
{
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (const char* name : {"tolva",
                             "icon-mic",
                             "icon-book-open",
                             "icon-bolt-vertical",
                             "icon-magic-wand",
                             "icon-robot",
                             "icon-question-circle",
                             "icon-gear",
                             "icon-toggle-right",
                             "icon-pencil",
                             "icon-keyboard",
                             "icon-shield-check",
                             "icon-text-i-circle",
                             "icon-folder",
                             "icon-chevron-small-down",
                             "icon-chevron-left",
                             "icon-trash",
                             "icon-check",
                             "icon-copy",
                             "icon-x",
                             "icon-no-such-icon"}) {
        auto* label = new QLabel;
        label->setPixmap(Icons::tinted(QString::fromLatin1(name), 16, Qt::white, label->devicePixelRatioF()));
        label->setToolTip(QString::fromLatin1(name));
        layout->addWidget(label);
    }
    layout->addStretch();
    return strip;
}

} // namespace

// Builds the window on the stack and runs the event loop inside this call, so a QApplication must
// exist first and the window lives until the loop ends. The widgets below are created bare and get
// their owner when a layout or row takes them in. The switches --menu, --confirm and --status-menu
// are tested independently, so they can be combined.
int showControls()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tolva controls"));
    window.setAutoFillBackground(true);
    // Child widgets inherit the palette roles they do not set themselves, so plain labels in the
    // window get white text from here.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, qColor(Theme::graphite));
    palette.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(palette);
    window.resize(Look::size);

    auto* page = new QWidget;
    auto* menuPill = makePill(QStringLiteral("3 seconds"), WindowParts::Chevron::shown);
    // The menu is built afresh at each click. The true flag is on the row whose text matches the
    // pill's title, and the other entries show the remaining kinds: a separator, a lane with a
    // dot, an empty lane and a fact.
    QObject::connect(menuPill, &QAbstractButton::clicked, menuPill, [menuPill] {
        PaletteMenu::show(
            {PaletteMenu::Row{QStringLiteral("1 second"), false, {}},
             PaletteMenu::Row{QStringLiteral("3 seconds"), true, {}}, PaletteMenu::Separator{},
             PaletteMenu::LaneRow{QStringLiteral("atlas"), {PaletteMenu::Lane::Kind::dot, qColor(Theme::green)}, {}},
             PaletteMenu::LaneRow{QStringLiteral("api"), {PaletteMenu::Lane::Kind::empty, {}}, {}},
             PaletteMenu::Fact{QStringLiteral("No other agent is listening")}},
            menuPill);
    });
    auto* pills = new QWidget;
    auto* pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->addWidget(
        makePill(QStringLiteral("Open Folder"), WindowParts::Chevron::none, QStringLiteral("icon-folder")));
    pillRow->addWidget(menuPill);
    pillRow->addWidget(
        makePill(QStringLiteral("Download"), WindowParts::Chevron::none, std::nullopt, WindowParts::Pill::primary));
    pillRow->addWidget(
        makePill(QStringLiteral("Not now"), WindowParts::Chevron::none, std::nullopt, WindowParts::Pill::dim));
    pillRow->addStretch();

    auto* on = new FirstMouseSwitch;
    on->setChecked(true);
    // The switch is given no text, and its caption is a separate argument of the row, so the name
    // is repeated here for accessibility.
    on->setAccessibleName(QStringLiteral("Keep audio"));
    auto* off = new FirstMouseSwitch;
    off->setAccessibleName(QStringLiteral("Share usage"));
    KeyCombo dictate;
    dictate.keyCode = 49;
    dictate.modifiers = KeyCombo::control | KeyCombo::option;
    QWidget* card = WindowParts::group({
        WindowParts::row(QStringLiteral("Keep audio"), on),
        WindowParts::row(QStringLiteral("Share usage"), off),
        WindowParts::row(
            {WindowParts::dotSlot(qColor(Theme::green)), WindowParts::label(QStringLiteral("atlas is listening"))},
            makePill(QStringLiteral("Disconnect"))),
        WindowParts::row(QStringLiteral("Dictate"), KeyCap::row(KeyCap::Key::keys(dictate), KeyCap::Size::row)),
    });
    QWidget* sentence = KeyCap::sentence(
        {QStringLiteral("Hold"), std::vector<KeyCap::Key>{KeyCap::Key::ctrl()}, QStringLiteral("and drag to draw; tap"),
         std::vector<KeyCap::Key>{KeyCap::Key::rightCtrl()}, QStringLiteral("to start")});
    QWidget* large = KeyCap::row({KeyCap::Key::rightCtrl(), KeyCap::Key::alt(), KeyCap::Key::super(),
                                  KeyCap::Key::shift(), KeyCap::Key::space(), KeyCap::Key::esc()},
                                 KeyCap::Size::large);
    auto* empty =
        new EmptyState(QStringLiteral("icon-mic"), QStringLiteral("No captures yet"),
                       QStringLiteral("Hold Right Ctrl and talk, or click the lumo. Your captures show up here."), 300);
    (void)WindowParts::pageStack({pills, card, sentence, large, iconStrip(), empty}, page);

    // The sidebar: a heading, the pages with one selected, the level strings of the talking pill.
    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(Look::sidebarWidth);
    // A child widget leaves its background to its parent unless this is set; without it the
    // sidebar's own colour below would not be filled in.
    sidebar->setAutoFillBackground(true);
    QPalette side = sidebar->palette();
    side.setColor(QPalette::Window, Look::sidebar());
    sidebar->setPalette(side);
    auto* rows = new QVBoxLayout(sidebar);
    rows->setContentsMargins(8, 14, 8, 14);
    rows->setSpacing(2);
    rows->addWidget(new BackRow(QStringLiteral("Settings"), BackRow::Place::heading, {}));
    rows->addSpacing(8);
    auto* selected = new SidebarRow(QStringLiteral("Captures"), QStringLiteral("icon-mic"), {});
    selected->setSelected(true);
    rows->addWidget(selected);
    rows->addWidget(new SidebarRow(QStringLiteral("Dictionary"), QStringLiteral("icon-book-open"), {}));
    rows->addWidget(new SidebarRow(QStringLiteral("Shape"), QStringLiteral("icon-magic-wand"), {}));
    rows->addWidget(new SidebarRow(QStringLiteral("Agents"), QStringLiteral("icon-robot"), {}));
    rows->addWidget(new SidebarRow(QStringLiteral("How it works"), QStringLiteral("icon-question-circle"), {}));
    // The stretch takes the spare height, which keeps the page rows at the top and pushes the
    // strings and the Settings row to the bottom.
    rows->addStretch(1);
    auto* strings = new VoiceStringsView;
    strings->setRunning(true);
    // The timer is a child of the view and the view is also the connection's context, so both end
    // with it and no tick reaches a destroyed view.
    auto* levels = new QTimer(strings);
    QObject::connect(levels, &QTimer::timeout, strings, [strings, t = 0.0]() mutable {
        // Each 50 ms tick adds 0.05, so t runs roughly in seconds; the lambda is mutable to keep
        // it between ticks. The product of two sines stays within -1 and 1, so the level stays
        // between 0.05 and 0.85: at t = 0.5 it is about 0.62.
        t += 0.05;
        strings->setLevel(0.45 + 0.4 * std::sin(t * 3) * std::sin(t * 0.9));
    });
    levels->start(50);
    rows->addWidget(strings, 0, Qt::AlignHCenter);
    rows->addWidget(new SidebarRow(QStringLiteral("Settings"), QStringLiteral("icon-gear"), {}));

    auto* main = new QWidget;
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(Look::paneInset, Look::paneInset, Look::paneInset, Look::paneInset);
    mainLayout->addWidget(new BackRow(QStringLiteral("Captures"), BackRow::Place::pane, {}));
    mainLayout->addWidget(page);
    mainLayout->addWidget(new LinkLabel(QStringLiteral("Copy the connect line"), [] {}));
    auto* outer = new QHBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(sidebar);
    // Only the main pane has a stretch factor, so it takes the width beyond the sidebar's fixed
    // one.
    outer->addWidget(main, 1);
    window.resize(Look::size.width() + 160, Look::size.height() + 60);
    window.show();
    // The window itself holds the focus, as when it is opened by a click: no control shows a focus ring.
    window.setFocusPolicy(Qt::StrongFocus);
    window.setFocus(Qt::OtherFocusReason);

    if (QApplication::arguments().contains(QStringLiteral("--menu"))) {
        // The delay gives the event loop time to show and lay out the window, and click() then
        // runs the same handler as a real click on the pill.
        QTimer::singleShot(500, menuPill, [menuPill] { menuPill->click(); });
    }
    if (QApplication::arguments().contains(QStringLiteral("--confirm"))) {
        QTimer::singleShot(300, &window, [&window] {
            ConfirmOverlay::show(QStringLiteral("Delete this capture? Its audio, words and marks go to the Trash."),
                                 QStringLiteral("Delete"), ConfirmOverlay::Style::destructive, &window, {});
        });
    }
    // Declared outside the branch because the timer's lambda refers to it: inside, the menu would
    // be gone before the half second is over. Being declared after the window, it is destroyed
    // before it.
    std::unique_ptr<StatusMenu> status;
    if (QApplication::arguments().contains(QStringLiteral("--status-menu"))) {
        status = std::make_unique<StatusMenu>(StatusMenu::Actions{});
        // popup() returns at once, unlike exec(), and takes screen coordinates, hence the mapping
        // of the point 520, 40 from the window's own.
        QTimer::singleShot(500, &window,
                           [&status, &window] { status->statusMenu()->popup(window.mapToGlobal(QPoint(520, 40))); });
    }
    return QApplication::exec();
}

} // namespace tolva
