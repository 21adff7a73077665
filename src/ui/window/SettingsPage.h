#pragma once

#include "settings/KeyCombo.h"
#include "ui/window/WindowPage.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tolva {

class AudioMonitor;
class Microphone;
class MotionPreference;
struct Platform;
class PaletteButton;
class PaletteMeter;
class Permissions;
class SidebarRow;
class VoiceStringsView;

/// The settings, in sections: general, voice with its sound check, drawing, shortcuts with their recorder,
/// permissions and about.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> back;
        std::function<void()> openLibrary;
        std::function<void()> checkUpdates;
        std::function<void()> quit;
        std::function<void()> sweepAudio;
        std::function<void()> fadeSettingChanged;
        std::function<void()> unbindHotKeys;
        std::function<void()> bindHotKeys;
        /// The start key, the pen key or a shortcut changed: the key taps take the new keys.
        std::function<void()> keysChanged;
        /// The stored key code of a key from its X keycode.
        std::function<int64_t(quint32 nativeScanCode)> storedKeyCode;
        /// The languages the speech engine can transcribe; none while it is not there.
        std::function<QStringList()> supportedLocales;
        /// The maker's web site and contact address (a mail address), shown under About; empty when the build
        /// sets none.
        QUrl website;
        QUrl contact;
    };

    /// The page uses the platform's microphone, permissions and motion preference.
    SettingsPage(const Platform& platform, Actions actions, QWidget* parent = nullptr);
    ~SettingsPage() override;

    void showSection(SettingsPanel::Section section);
    [[nodiscard]] SettingsPanel::Section section() const { return m_section; }

    /// The sound check.
    void startSoundCheck();
    void stopSoundCheck();
    [[nodiscard]] bool soundCheckRunning() const;

    /// The shortcut recorder: listens for a new combination for the slot until a key is taken or Escape.
    void startRecording(Shortcut slot);
    void stopRecording();
    [[nodiscard]] std::optional<Shortcut> recording() const { return m_recording; }
    /// A key pressed while recording; gives the refusal note, or nothing when the combination was taken.
    std::optional<QString> offer(const KeyCombo& combo);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* general();
    QWidget* voice();
    QWidget* drawing();
    QWidget* shortcuts();
    QWidget* permissionsSection();
    QWidget* about();
    void rebuild(SettingsPanel::Section section);
    /// A microphone was picked: a running sound check listens to it from now on.
    void soundCheckFollows(const std::optional<QString>& deviceUID);
    void showSoundHealth();
    QWidget* sectionPage(const QString& title, const std::vector<QWidget*>& views);

    Microphone* m_microphone;
    Permissions* m_permissions;
    const MotionPreference* m_motion;
    Actions m_actions;
    SettingsPanel::Section m_section = SettingsPanel::Section::general;
    QStackedWidget* m_stack;
    std::vector<SidebarRow*> m_rows;
    std::shared_ptr<AudioMonitor> m_monitor;
    std::unique_ptr<PaletteMeter> m_meter;
    VoiceStringsView* m_strings = nullptr;
    QLabel* m_silence = nullptr; ///< says so while the sound check's microphone gives no sound at all
    bool m_hearsNothing = false;
    PaletteButton* m_checkButton = nullptr;
    std::optional<Shortcut> m_recording;
    QString m_note;
};

} // namespace tolva
