/*
 * Builds two copies of one menu, for the tray icon and for the window, and keeps their Lumo item
 * in step with what lumoParked reports. The constructor makes both menus, and showStatusItem()
 * later gives the first to a tray icon. As a menu opens, it logs how it was reached and refreshes
 * its Lumo item, whose tag then decides what a click does.
 */
#include "app/StatusMenu.h"

#include "base/AppInfo.h"
#include "base/Log.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PaletteMenu.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tolva {
namespace {

// The tag of the Lumo item while a click on it shows; 0 stands for hiding.
constexpr int showTag = 1;
const char* const tagProperty = "lumoTag";
// Marks the item that menuNeedsUpdate() rewrites. The other items lack the property, which then
// reads as false.
const char* const lumoProperty = "lumoItem";

} // namespace

StatusMenu::StatusMenu(Actions actions) : m_actions(std::move(actions))
{
    m_statusMenuOwner.reset(makeMenu(Opens::window));
    m_statusMenu = m_statusMenuOwner.get();
    m_windowMenuOwner.reset(makeMenu(Opens::nothing));
    m_windowMenu = m_windowMenuOwner.get();
}

StatusMenu::~StatusMenu() = default;

QMenu* StatusMenu::makeMenu(Opens opens)
{
    // Made without a parent, so the caller owns the menu; the constructor keeps both of its copies
    // in unique_ptrs.
    auto* menu = new QMenu;
    PaletteMenu::style(*menu);
    // Copies the action into the handler. One that was not set makes its item do nothing, where
    // calling an empty std::function would throw.
    const auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    if (opens == Opens::window)
        connect(menu->addAction(openTitle()), &QAction::triggered, this, run(m_actions.openWindow));
    QAction* lumo = menu->addAction(QStringLiteral("Hide Lumo"));
    lumo->setProperty(lumoProperty, true);
    lumo->setProperty(tagProperty, 0);
    connect(lumo, &QAction::triggered, this, [this, lumo] {
        // The tag set when the menu opened decides, not the state at the click, so the item does
        // what its title says.
        if (lumo->property(tagProperty).toInt() == showTag) {
            if (m_actions.showLumo)
                m_actions.showLumo();
        } else if (m_actions.hideLumo) {
            m_actions.hideLumo();
        }
    });
    connect(menu->addAction(QStringLiteral("Copy Connect Line")), &QAction::triggered, this,
            run(m_actions.copyConnectLine));
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Check for Updates\u2026 (v") + AppInfo::version() + QLatin1Char(')')),
            &QAction::triggered, this, run(m_actions.checkForUpdates));
    connect(menu->addAction(QStringLiteral("Send Feedback\u2026")), &QAction::triggered, this,
            run(m_actions.sendFeedback));
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Tolva"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, run(m_actions.quit));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Written as the menu opens, not at every activation: a middle or double click opens none. A tray host
        // that shows the menu itself on a right click may send no activation first.
        QString how = std::exchange(m_activation, std::nullopt).value_or(QStringLiteral("right"));
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)
            how += QStringLiteral(" with control");
        Log::write(QStringLiteral("sphere: menu opened, ") + how);
        menuNeedsUpdate(menu);
    });
    return menu;
}

void StatusMenu::menuNeedsUpdate(QMenu* menu)
{
    // Without a lumoParked action the lumo counts as not parked, and the item offers to hide it.
    const bool parked = m_actions.lumoParked && m_actions.lumoParked();
    for (QAction* action : menu->actions()) {
        if (!action->property(lumoProperty).toBool())
            continue;
        action->setText(parked ? QStringLiteral("Show Lumo") : QStringLiteral("Hide Lumo"));
        action->setProperty(tagProperty, parked ? showTag : 0);
    }
}

bool StatusMenu::showStatusItem()
{
    // The icon is made even without a tray: it shows as soon as a tray appears, as when a panel restarts.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray)
        Log::write(QStringLiteral("app: the desktop has no tray; launching Tolva again opens its window"));
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    QIcon icon;
    // One pixmap for plain and one for doubled screens, for QIcon to choose from.
    for (const double scale : {1.0, 2.0})
        icon.addPixmap(Icons::tinted(QStringLiteral("tolva"), 18, Qt::white, scale));
    m_statusItem->setIcon(icon);
    m_statusItem->setToolTip(QStringLiteral("Tolva"));
    // The tray icon does not take ownership: the menu stays with m_statusMenuOwner.
    m_statusItem->setContextMenu(m_statusMenu);
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Set before popup() below, since the menu's aboutToShow handler takes the word and clears
        // it.
        m_activation = reason == QSystemTrayIcon::Trigger   ? QStringLiteral("left")
                       : reason == QSystemTrayIcon::Context ? QStringLiteral("right")
                                                            : QStringLiteral("event type %1").arg(int(reason));
        // Qt opens the context menu by itself on a right click only, so a left click has to pop it
        // up here.
        if (reason == QSystemTrayIcon::Trigger)
            m_statusMenu->popup(QCursor::pos());
    });
    m_statusItem->show();
    return tray;
}

} // namespace tolva
