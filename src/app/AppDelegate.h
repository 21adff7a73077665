#pragma once

#include "app/ParloWatch.h"
#include "platform/Platform.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

class QDateTime;

namespace tolva {

class AtspiAccessibility;
class CaptureInk;
class FfmpegVideoFrames;
class TesseractText;
class Transcriber;
class CleanupCleaner;
class FfmpegAudioFiles;
class FnKey;
class Dictation;
class FileStretchJoiner;
class FreedesktopTrash;
class InsertionPorts;
class KnownMicrophones;
class ListenerAgents;
class LumoView;
class MicrophoneAudio;
class TranscriptionQueue;
class HotKeys;
class LinuxPermissions;
class PenOverlays;
class PulseMicrophone;
class X11Clipboard;
class X11Compositing;
class X11Desktop;
class X11DisplaySleep;
class X11WindowPixels;
class XInputKeyEvents;
class XLayoutNamer;
class XTestKeystrokes;
class PortalMotionPreference;
class ProcPrograms;
class ShapingShaper;
class SpeechWords;
class StatusMenu;
class TolvaWindow;
class XKeyMap;
class Updater;
class VoiceSphere;
class X11InputShape;
class XScreenCapture;
class XdgOpener;

/// The one object that creates the long-lived pieces of Tolva and wires them together at launch, answers a
/// second launch, opens the captures handed to it and runs the ordinary shut-down.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    /// The start-up, in its fixed order.
    void applicationDidFinishLaunching();
    /// Tolva was launched again while it runs.
    bool applicationShouldHandleReopen();
    /// Capture folders or files inside them, handed over by a later launch.
    void openPaths(const QStringList& paths);
    /// The shut-down, before the process ends.
    void applicationWillTerminate();

    /// Opens a capture's page: the folder itself, or the folder that holds a file or a path that does not exist.
    void openRecording(const QString& path);
    /// Applies the audio retention setting to the library, off the main thread.
    void sweepAudio();
    /// Creates the library folder when missing and opens it.
    void openLibrary();
    /// Puts the line that connects an agent on the clipboard, saying so when nothing else is going on.
    void copyConnectLine();
    /// Opens the maker's feedback page with the version line.
    void sendFeedback();

    /// (Re)registers the system-wide shortcuts from the settings, and removes them while a new one is recorded.
    void bindHotKeys();
    void unbindHotKeys();
    /// The settings page changed the start key, the pen key or a shortcut: the key taps start again with them.
    void keysChanged();

    /// The ink: restamp or clear the ink of every overlay, and rebuild the overlays when the screens change.
    void fadeSettingChanged();
    void clearAll();
    void screensChanged();
    void followDesktopScale();

    /// The main window.
    [[nodiscard]] TolvaWindow* window() const { return m_window.get(); }

private:
    // Made with the delegate.
    void makeWindow();
    // The start-up, by area, in the order it runs.
    void warmUp();
    void lookUpMicrophones();
    void makeStatusItem();
    void wireKeys();
    void wirePen();
    void makeSpeech();
    void wireWindow();
    void keepAudioSwept();
    void makeLumo();
    void makeDictation();
    void startDictionaryProbe();
    void wireWelcome();
    void startShaping();
    // The parts of makeDictation.
    void makeDictationParts();
    void makeController();
    void wireDictationEvents(Dictation* dictation);
    void wirePenToDictation(Dictation* dictation);
    void wireVoiceCommands(Dictation* dictation);
    void startTranscriptionQueue(const QDateTime& launchedAt);
    /// Asks whether to quit Parlo, giving the keyboard back to the window that had it.
    ParloWatch::Answer askAboutParlo();
    /// A notice on the lumo; one given before the lumo exists waits for it.
    void showNotice(const QString& text, bool error);
    /// Brings a parked lumo back, its ring drawn once to show where it is.
    void showLumo(const QString& reason);

    std::unique_ptr<FreedesktopTrash> m_trash;
    std::unique_ptr<XdgOpener> m_opener;
    std::unique_ptr<PulseMicrophone> m_microphone;
    std::unique_ptr<FfmpegAudioFiles> m_audioFiles;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<AtspiAccessibility> m_accessibility;
    // On the way out it hands what it holds to a clipboard manager, when one runs.
    std::unique_ptr<X11Clipboard> m_clipboard;
    std::unique_ptr<XTestKeystrokes> m_keystrokes;
    std::unique_ptr<LinuxPermissions> m_permissions;
    Platform m_platform;
    std::unique_ptr<XInputKeyEvents> m_keyEvents;
    std::unique_ptr<XLayoutNamer> m_layoutNamer;
    std::unique_ptr<FnKey> m_fnKey;
    // The one resident speech engine. Its users hold it weakly: letting it go here stops its worker.
    std::shared_ptr<Transcriber> m_speech;
    std::unique_ptr<HotKeys> m_hotKeys;
    QTimer m_keepAudioTimer;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<X11Compositing> m_compositing;
    std::unique_ptr<X11InputShape> m_inputShape;
    std::unique_ptr<PortalMotionPreference> m_motion;
    std::unique_ptr<ProcPrograms> m_programs;
    std::unique_ptr<ParloWatch> m_parloWatch;
    std::unique_ptr<StatusMenu> m_statusMenu;
    std::unique_ptr<X11DisplaySleep> m_displaySleep;
    std::unique_ptr<X11WindowPixels> m_windowPixels;
    std::unique_ptr<KnownMicrophones> m_microphones;
    std::unique_ptr<VoiceSphere> m_lumo;
    std::unique_ptr<XScreenCapture> m_screenCapture;
    std::unique_ptr<PenOverlays> m_pen;
    std::unique_ptr<ListenerAgents> m_agents;
    std::unique_ptr<MicrophoneAudio> m_dictationAudio;
    std::unique_ptr<FileStretchJoiner> m_joiner;
    std::unique_ptr<InsertionPorts> m_insertion;
    std::unique_ptr<SpeechWords> m_speechWords;
    std::unique_ptr<CleanupCleaner> m_cleaner;
    std::unique_ptr<ShapingShaper> m_shaper;
    std::unique_ptr<LumoView> m_lumoView;
    std::unique_ptr<TesseractText> m_inkText;
    std::unique_ptr<FfmpegVideoFrames> m_inkVideo;
    std::unique_ptr<CaptureInk> m_ink;
    std::unique_ptr<Dictation> m_dictation;
    std::unique_ptr<TranscriptionQueue> m_transcription;
    // Whether the queue transcribes now; on the main thread.
    bool m_transcribing = false;
    std::unique_ptr<XKeyMap> m_keyMap;
    std::unique_ptr<TolvaWindow> m_window;
    std::vector<std::pair<QString, bool>> m_earlyNotices;
};

} // namespace tolva
