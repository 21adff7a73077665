#pragma once

#include "base/Result.h"
#include "platform/Platform.h"
#include "ui/window/WindowPage.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QWidget;

namespace tolva {

class AgentsPage;
class CapturePage;
class CapturesPage;
class DictionaryPage;
class HowItWorksPage;
class LocalModel;
class SettingsPage;
class ShapePage;
class SidebarRow;

/// The main window: a sidebar of pages and the page shown beside it. Made hidden with all its pages; the start-up,
/// the status menu and a second launch open it.
class TolvaWindow : public QObject {
    Q_OBJECT
public:
    /// What the pages need from the rest of the app.
    struct Services {
        Platform platform;
        /// Hands a capture to a connected agent.
        std::function<Result<void>(const Path& folder, const QString& agentID, const QString& shownWords)> send;
        /// Copies a capture's words, with the sheet of its marks when a folder is given.
        std::function<void(const QString& words, const std::optional<Path>& sheet)> copyTranscript;
        /// The settings page starts and ends recording a shortcut; the hot keys stand aside meanwhile.
        std::function<void()> unbindHotKeys;
        std::function<void()> bindHotKeys;
        /// The start key, the pen key or a shortcut changed on the settings page.
        std::function<void()> keysChanged;
        std::function<void()> sweepAudio;
        std::function<void()> fadeSettingChanged;
        /// The stored key code of a key from its X keycode, for the shortcut recorder.
        std::function<int64_t(quint32 nativeScanCode)> storedKeyCode;
        /// The languages the speech engine can transcribe.
        std::function<QStringList()> supportedLocales;
        /// The store of the shaping model on this computer, and what follows a change of the shaping engine.
        LocalModel* localModel = nullptr;
        std::function<void()> shapeEngineChanged;
    };

    explicit TolvaWindow(Services services);
    ~TolvaWindow() override;

    [[nodiscard]] QWidget* window() const { return m_window.get(); }

    std::function<void()> onQuit;
    std::function<void()> onOpenLibrary;
    std::function<void()> onCheckUpdates;
    /// Asked before the window opens; true means the welcome came forward instead.
    std::function<bool(const QString& reason)> welcomeFirst;

    /// Shows the captures page, unless a capture or the captures page is already shown, and brings the window
    /// forward.
    void open(const QString& reason);
    void open(const WindowPage& page, const QString& reason);
    /// The shortcuts of the settings, without asking the welcome.
    void openShortcuts();
    /// Ends the sound check so that a starting capture gets the microphone.
    void yieldMicrophone();
    void installMainMenu();
    /// A capture folder is complete: the captures list follows it shortly.
    void captureFinished();

    [[nodiscard]] const WindowPage& page() const { return m_page; }
    [[nodiscard]] CapturesPage* capturesPage() const { return m_captures; }

private:
    void select(const WindowPage& page);
    void bringForward();
    /// The first opening puts the window where it was last left.
    void placeWindow();
    void saveFrame();

    Services m_services;
    std::unique_ptr<QWidget> m_window;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_sidebar = nullptr;
    CapturesPage* m_captures = nullptr;
    CapturePage* m_capture = nullptr;
    AgentsPage* m_agents = nullptr;
    DictionaryPage* m_dictionary = nullptr;
    ShapePage* m_shape = nullptr;
    HowItWorksPage* m_howItWorks = nullptr;
    SettingsPage* m_settings = nullptr;
    std::vector<std::pair<WindowPage, SidebarRow*>> m_rows;
    WindowPage m_page;
    QTimer m_saveFrame;
    bool m_placed = false;
};

} // namespace tolva
