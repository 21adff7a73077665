#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tolva {

/// Tolva's permanent presence: an icon in the desktop's tray with the app's menu, and the same menu without its
/// first item as the main window's context menu. The menu opens the main window, hides or shows the lumo,
/// copies the line that connects a coding agent, checks for updates, sends feedback and quits.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    enum class Opens { window, nothing };

    struct Actions {
        std::function<void()> openWindow;
        std::function<bool()> lumoParked;
        std::function<void()> showLumo; // "Show Lumo"
        std::function<void()> hideLumo; // "Hide Lumo"
        std::function<void()> copyConnectLine;
        std::function<void()> checkForUpdates;
        std::function<void()> sendFeedback;
        std::function<void()> quit;
    };

    explicit StatusMenu(Actions actions);
    ~StatusMenu() override;

    /// One copy of the menu; the status item's copy opens the main window, the window's copy does not.
    [[nodiscard]] QMenu* makeMenu(Opens opens);
    /// Shows the tray icon with the status menu; false when the desktop has no tray yet.
    bool showStatusItem();
    [[nodiscard]] QMenu* statusMenu() const { return m_statusMenu; }
    [[nodiscard]] QMenu* windowMenu() const { return m_windowMenu; }

    /// The title of the first item.
    static QString openTitle() { return QStringLiteral("Open Tolva"); }

private:
    void menuNeedsUpdate(QMenu* menu);

    Actions m_actions;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenuOwner;
    std::unique_ptr<QMenu> m_windowMenuOwner;
    QMenu* m_statusMenu = nullptr;
    /// How the icon was last activated ("left", "right"), for the line written when the menu then opens.
    std::optional<QString> m_activation;
    QMenu* m_windowMenu = nullptr;
};

} // namespace tolva
