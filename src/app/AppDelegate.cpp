#include "app/AppDelegate.h"

#include "app/Beta.h"
#include "app/CaptureInk.h"
#include "app/CleanupCleaner.h"
#include "app/FromParlo.h"
#include "app/InsertionPorts.h"
#include "app/KnownMicrophones.h"
#include "app/ListenerAgents.h"
#include "app/LumoView.h"
#include "app/MicrophoneAudio.h"
#include "app/ParloWatch.h"
#include "app/ShapingShaper.h"
#include "app/SpeechClips.h"
#include "app/SpeechWords.h"
#include "app/StatusMenu.h"
#include "app/Updater.h"

#include "agents/Agents.h"
#include "base/AppInfo.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "cleanup/CleanupRecords.h"
#include "dictation/Dictation.h"
#include "dictionary/WordTagger.h"
#include "hearing/DictionaryProbe.h"
#include "ink/DesktopSpace.h"
#include "ink/DrawView.h"
#include "ink/InkCapture.h"
#include "ink/PenOverlays.h"
#include "ink/RecordingPage.h"
#include "keys/FnKey.h"
#include "keys/HotKeys.h"
#include "keys/StartKeyPress.h"
#include "library/KeepAudio.h"
#include "library/Library.h"
#include "linux/atspi/AtspiAccessibility.h"
#include "linux/clipboard/X11Clipboard.h"
#include "linux/compositor/X11Compositing.h"
#include "linux/compositor/X11InputShape.h"
#include "linux/input/XInputKeyEvents.h"
#include "linux/input/XKeyMap.h"
#include "linux/input/XLayoutNamer.h"
#include "linux/media/FfmpegAudioFiles.h"
#include "linux/media/FfmpegVideoFrames.h"
#include "linux/motion/PortalMotionPreference.h"
#include "linux/ocr/TesseractText.h"
#include "linux/open/XdgOpener.h"
#include "linux/permissions/LinuxPermissions.h"
#include "linux/programs/ProcPrograms.h"
#include "linux/pulse/PulseMicrophone.h"
#include "linux/screen/XScreenCapture.h"
#include "linux/trash/FreedesktopTrash.h"
#include "linux/x11/X11Desktop.h"
#include "linux/x11/X11DisplaySleep.h"
#include "linux/x11/X11WindowPixels.h"
#include "linux/xtest/XTestKeystrokes.h"
#include "platform/Accessibility.h"
#include "recognizer/DeviceTranscriber.h"
#include "settings/Settings.h"
#include "settings/SettingsStore.h"
#include "shaping/LocalModel.h"
#include "shaping/ShapeRunner.h"
#include "shaping/ShapeWorkers.h"
#include "speech/PickHold.h"
#include "speech/Transcribers.h"
#include "speech/TranscriptionQueue.h"
#include "ui/kit/ScreenWatch.h"
#include "ui/lumo/VoiceSphere.h"
#include "ui/welcome/Onboarding.h"
#include "ui/window/TolvaWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tolva {
namespace {

constexpr int daySeconds = 86'400;
#ifndef TOLVA_UPDATE_FEED
#define TOLVA_UPDATE_FEED ""
#endif

/// What the keys did, in the log, before the controller acts on it.
void logKey(const QString& what) { Log::write(QStringLiteral("hold-key: ") + what); }

QString endName(HoldEnd end)
{
    switch (end) {
    case HoldEnd::tap: return QStringLiteral("tap");
    case HoldEnd::stop: return QStringLiteral("stop");
    case HoldEnd::cancel: return QStringLiteral("cancel");
    }
    return {};
}

} // namespace

AppDelegate::AppDelegate()
    : m_trash(std::make_unique<FreedesktopTrash>()), m_opener(std::make_unique<XdgOpener>()),
      m_microphone(std::make_unique<PulseMicrophone>()), m_audioFiles(std::make_unique<FfmpegAudioFiles>()),
      m_desktop(std::make_unique<X11Desktop>()), m_accessibility(std::make_unique<AtspiAccessibility>()),
      m_clipboard(std::make_unique<X11Clipboard>()), m_keystrokes(std::make_unique<XTestKeystrokes>()),
      m_permissions(std::make_unique<LinuxPermissions>()), m_keyEvents(std::make_unique<XInputKeyEvents>()),
      m_layoutNamer(std::make_unique<XLayoutNamer>()),
      m_updater(std::make_unique<Updater>(QStringLiteral(TOLVA_UPDATE_FEED))),
      m_compositing(std::make_unique<X11Compositing>()), m_inputShape(std::make_unique<X11InputShape>()),
      m_motion(std::make_unique<PortalMotionPreference>()), m_programs(std::make_unique<ProcPrograms>()),
      m_parloWatch(std::make_unique<ParloWatch>(*m_programs, [this] { return askAboutParlo(); })),
      m_screenCapture(std::make_unique<XScreenCapture>()), m_pen(std::make_unique<PenOverlays>(*m_screenCapture))
{
    m_platform.trash = m_trash.get();
    m_platform.opener = m_opener.get();
    m_platform.microphone = m_microphone.get();
    m_platform.audioFiles = m_audioFiles.get();
    m_platform.desktop = m_desktop.get();
    m_platform.accessibility = m_accessibility.get();
    m_platform.clipboard = m_clipboard.get();
    m_platform.keystrokes = m_keystrokes.get();
    m_platform.permissions = m_permissions.get();
    m_platform.compositing = m_compositing.get();
    m_platform.inputShape = m_inputShape.get();
    m_platform.motion = m_motion.get();
    makeWindow();
}

AppDelegate::~AppDelegate()
{
    Settings::setDeviceLookup({});
    // The recogniser's worker stops before the audio reader it reads files with goes.
    m_speech.reset();
    // The input thread calls into the key taps until it stops.
    m_keyEvents->stop();
}

void AppDelegate::applicationDidFinishLaunching()
{
    FromParlo::importSettings();
    Settings::registerDefaults();
    if (SettingsStore::standard().unreadable())
        showNotice(QStringLiteral("Tolva could not read its settings file. It keeps the file as it is and saves no "
                                  "change until it can."),
                   true);
    warmUp();
    m_parloWatch->offerToQuit();
    lookUpMicrophones();
    followDesktopScale();
    m_pen->buildOverlays();
    makeStatusItem();
    wireKeys();
    makeSpeech();
    wireWindow();
    keepAudioSwept();
    makeLumo();
    makeDictation();
    m_parloWatch->watchLaunches([dictation = m_dictation.get()] { return dictation->isBusy(); });
    startDictionaryProbe();
    wireWelcome();
    startShaping();
    Log::write(QStringLiteral("app: %1 started").arg(AppInfo::appAndVersion()));
}

void AppDelegate::warmUp()
{
    // Toolkits look for an assistive client when a program starts: the programs started after Tolva show their
    // fields to it from the first moment.
    runInBackground([accessibility = m_platform.accessibility] {
        if (!accessibility->available())
            Log::write(QStringLiteral("dictation: no accessibility bus; pasting works without it"));
    });
    // The clean-up's tagger reads its word lists once; the first take should not wait for that.
    runInBackground([] { (void)WordTagger::shared(); });
}

void AppDelegate::lookUpMicrophones()
{
    // The chosen microphone counts only while the sound server lists it.
    m_microphones = std::make_unique<KnownMicrophones>(*m_platform.microphone);
    Settings::setDeviceLookup([known = m_microphones.get()](const QString& uid) { return known->attached(uid); });
}

void AppDelegate::makeSpeech()
{
    // One resident recogniser serves every take; it reads files with the program's audio reader, and its
    // model is loaded and warmed off the main thread.
    recognizer::DeviceTranscriber::Config speech;
    speech.readAudio = [files = m_platform.audioFiles](const Path& path) { return files->readForRecognition(path); };
    m_speech = std::make_shared<recognizer::DeviceTranscriber>(std::move(speech));
    Transcribers::warm(m_speech);
}

void AppDelegate::wireWindow()
{
    m_window->onQuit = [] { QCoreApplication::quit(); };
    m_window->onOpenLibrary = [this] { openLibrary(); };
    m_window->onCheckUpdates = [this] { m_updater->checkForUpdates(); };
    m_window->installMainMenu();
    if (QWidget* window = m_window->window(); QMenu* menu = m_statusMenu->windowMenu()) {
        window->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(window, &QWidget::customContextMenuRequested, menu,
                [window, menu](const QPoint& at) { menu->popup(window->mapToGlobal(at)); });
    }
}

void AppDelegate::keepAudioSwept()
{
    KeepAudio::setDiscard([trash = m_platform.trash](const Path& file) { return trash->moveToTrash(file); });

    sweepAudio();
    m_keepAudioTimer.setInterval(daySeconds * 1000);
    connect(&m_keepAudioTimer, &QTimer::timeout, this, &AppDelegate::sweepAudio);
    m_keepAudioTimer.start();
}

void AppDelegate::wireWelcome()
{
    Onboarding& welcome = Onboarding::shared();
    welcome.setPermissions(m_platform.permissions);
    welcome.setSpeechPreparation({[speech = std::weak_ptr(m_speech)](auto progress, auto finished) {
        const auto engine = speech.lock();
        if (!engine) {
            finished(QStringLiteral("There is no speech engine."));
            return;
        }
        if (engine->modelState() == SpeechModelState::ready) {
            finished({});
            return;
        }
        engine->prepareModel(
            [progress](const SpeechModelProgress& step) {
                const QString what = step.state == SpeechModelState::downloading
                                         ? QStringLiteral("Downloading the speech model")
                                         : QStringLiteral("Preparing the speech model");
                runOnMain([progress, what, fraction = step.fraction] { progress(fraction, what); });
            },
            [finished](Result<void> done) {
                const QString why = done ? QString() : done.error().message;
                runOnMain([finished, why] { finished(why); });
            },
            CancelToken());
    }});
    // Choosing a shaping model in the guide wakes its helper, as the shape page does.
    welcome.setLocalModel(&LocalModel::shared(), [] { ShapeRunner::shared().sync(true); });
    welcome.onOpenShortcuts = [this] { m_window->openShortcuts(); };
    welcome.dockLumo = [this](QWidget* host, std::function<bool()> clicks) {
        if (!m_lumo)
            return;
        if (host)
            m_lumo->dock(host, std::move(clicks));
        else
            m_lumo->undock();
    };
    welcome.lumoClock = [this] { return m_lumo ? m_lumo->particleClock() : 0.0; };
    m_window->welcomeFirst = [](const QString& reason) { return Onboarding::shared().bringForwardIfOpen(reason); };
    welcome.showAtLaunch();
}

void AppDelegate::startShaping()
{
    // The local model's store clears what an interrupted download left; the helper starts when the local model
    // is chosen and ready, so that the first take does not wait for the model to load.
    (void)LocalModel::shared();
    ShapeRunner::shared().sync(false);
}

void AppDelegate::wireKeys()
{
    KeyCombo::setLayoutNamer([namer = m_layoutNamer.get()](uint32_t code) { return namer->name(code); });
    m_fnKey = std::make_unique<FnKey>(*m_keyEvents);
    m_hotKeys = std::make_unique<HotKeys>(*m_keyEvents);
    if (auto started = m_keyEvents->start(m_fnKey.get()); !started)
        Log::write(QStringLiteral("hold-key: cannot watch the keys yet: ") + started.error().message);

    // The key callbacks say in the log what they saw before the controller acts on it.
    auto press = [this](CaptureFlow::Source source, const QString& what) {
        return [this, source, what] {
            logKey(what);
            if (m_dictation)
                m_dictation->press(source);
        };
    };
    auto holdDown = [this](CaptureFlow::Source source, double lumoAfter, const QString& what) {
        return [this, source, lumoAfter, what] {
            logKey(what);
            if (m_dictation)
                m_dictation->holdDown(source, lumoAfter);
        };
    };
    auto holdUp = [this](const QString& what) {
        return [this, what](HoldEnd end) {
            logKey(what + endName(end));
            if (m_dictation)
                m_dictation->holdUp(end);
        };
    };

    // The hot keys. A held shortcut shows the lumo at once; only the start key waits, since it may be the
    // start of a chord.
    HotKeys& hot = *m_hotKeys;
    hot.onToggle = press(CaptureFlow::Source::shortcut, QStringLiteral("shortcut tapped"));
    hot.onHoldDown = holdDown(CaptureFlow::Source::shortcut, 0, QStringLiteral("shortcut hold down"));
    hot.onHoldUp = holdUp(QStringLiteral("shortcut hold up "));
    hot.isCapturing = [this] { return m_dictation && m_dictation->isCapturing(); };
    hot.isIdle = [this] { return !m_dictation || m_dictation->isIdle(); };
    hot.showNotice = [this](const QString& text, bool error) { showNotice(text, error); };
    bindHotKeys();

    // The key taps.
    FnKey& fn = *m_fnKey;
    fn.onStartKey = press(CaptureFlow::Source::key, QStringLiteral("start key tapped"));
    fn.onHeldAlone = [this] { m_hotKeys->heldAlone(); };
    fn.onSecureBlocked = [this] { m_hotKeys->secureBlocked(); };
    fn.onHoldDown = holdDown(CaptureFlow::Source::key, StartKeyPress::lumoDelay, QStringLiteral("hold down"));
    fn.onHoldUp = holdUp(QStringLiteral("hold up "));
    fn.wantsEsc = [this] { return m_dictation && m_dictation->wantsEsc(); };
    fn.onEsc = [this] {
        logKey(QStringLiteral("Escape taken"));
        if (m_dictation)
            m_dictation->escape();
    };
    fn.isRecording = [this] { return m_dictation && m_dictation->isCapturing(); };
    fn.wantsInput = [this] { return m_lumo && m_lumo->holdsNotice(); };
    fn.onInput = [this](double time) {
        if (m_lumo)
            m_lumo->personActed(time);
    };
    // Keys that could not be watched at launch are bound once they are.
    fn.onWatching = [this] { bindHotKeys(); };
    wirePen();
    fn.start();
}

void AppDelegate::keysChanged()
{
    if (m_fnKey)
        m_fnKey->start();
}

void AppDelegate::showNotice(const QString& text, bool error)
{
    // What is found at launch, before the lumo and its controller exist, is said once they do.
    if (!m_dictation) {
        m_earlyNotices.emplace_back(text, error);
        return;
    }
    Log::write((error ? QStringLiteral("notice (error): ") : QStringLiteral("notice: ")) + text);
    m_lumoView->announce(text, error);
}

void AppDelegate::showLumo(const QString& reason)
{
    if (!m_lumo)
        return;
    m_lumo->setParked(false, reason);
    m_lumo->showRing();
}

void AppDelegate::wirePen()
{
    FnKey& fn = *m_fnKey;
    PenOverlays* pen = m_pen.get();
    fn.onPenBegin = [pen](Point p) { pen->penBegin(p); };
    fn.onPenMove = [pen](Point p) { pen->penMove(p); };
    fn.onPenEnd = [pen] { pen->penEnd(); };
    fn.onPenUndo = [pen] { pen->penUndo(); };
    fn.onPenClear = [pen] { pen->penClear(); };
    // The lumo and the ink overlays are never among the windows under a stroke.
    InkCapture::shared().sphereWindowID = [this] { return m_lumo ? uint32_t(m_lumo->windowID()) : 0u; };
    InkCapture::shared().showNotice = [this](const QString& text, bool error) { showNotice(text, error); };
    followScreens(
        this, [this] { screensChanged(); }, [this] { screensChanged(); });
}

void AppDelegate::fadeSettingChanged() { m_pen->fadeSettingChanged(); }
void AppDelegate::clearAll() { m_pen->clearAll(); }
void AppDelegate::screensChanged()
{
    followDesktopScale();
    m_pen->screensChanged();
}

void AppDelegate::followDesktopScale()
{
    // The desktop's side of the program counts X pixels; on a scaled desktop it learns the toolkit's ratio here.
    const double ratio = desktopSpace().ratio;
    if (ratio == ScreenSpace::desktopRatio())
        return;
    ScreenSpace::setDesktopRatio(ratio);
    Log::write(QStringLiteral("app: the desktop is scaled to %1 %").arg(std::lround(ratio * 100)));
}

void AppDelegate::makeDictation()
{
    const QDateTime launchedAt = QDateTime::currentDateTimeUtc();
    makeDictationParts();
    makeController();
    Dictation* dictation = m_dictation.get();
    wireDictationEvents(dictation);
    wirePenToDictation(dictation);
    wireVoiceCommands(dictation);
    dictation->present();
    for (const auto& [text, error] : std::exchange(m_earlyNotices, {}))
        showNotice(text, error);
    startTranscriptionQueue(launchedAt);
}

void AppDelegate::makeDictationParts()
{
    m_agents = std::make_unique<ListenerAgents>();
    m_dictationAudio = std::make_unique<MicrophoneAudio>(*m_platform.microphone, *m_platform.audioFiles);
    m_joiner = std::make_unique<FileStretchJoiner>(*m_platform.audioFiles);
    m_insertion = std::make_unique<InsertionPorts>(m_platform, *m_accessibility, Clock::system());
    m_insertion->showPermissions = [this] {
        if (m_window)
            m_window->open(WindowPage::ofSettings(SettingsPanel::Section::permissions), QStringLiteral("paste keys"));
    };
    m_lumoView = std::make_unique<LumoView>(*m_lumo);
    m_inkText = std::make_unique<TesseractText>();
    m_inkVideo = std::make_unique<FfmpegVideoFrames>();
    m_ink = std::make_unique<CaptureInk>(*m_inkText, m_inkVideo.get());
    m_speechWords = std::make_unique<SpeechWords>(*m_platform.audioFiles, m_speech);
    m_cleaner = std::make_unique<CleanupCleaner>();
    // A browser's page is read from the field in focus, as the paste reads it.
    m_shaper = std::make_unique<ShapingShaper>(
        *m_platform.desktop, [insertion = m_insertion.get()](int32_t pid) { return insertion->frontApp(pid); });
}

void AppDelegate::makeController()
{
    Dictation::Ports ports;
    ports.clock = &Clock::system();
    ports.main = mainExecutor();
    ports.audio = executorOf(SerialQueue::named(".dictation"));
    ports.file = executorOf(SerialQueue::named(".dictation.file"));
    // Finalizing, a paused take's stretches and the reading at a stop wait for work of their own: each piece runs
    // on a thread of its own, never holding a worker of the shared pool, which one processor makes only one.
    ports.background = ownThreadExecutor();
    ports.discard = executorOf(SerialQueue::named(".discard"));
    ports.audioIn = m_dictationAudio.get();
    ports.joiner = m_joiner.get();
    ports.live = m_speechWords.get();
    ports.words = m_speechWords.get();
    ports.cleaner = m_cleaner.get();
    ports.shaper = m_shaper.get();
    ports.view = m_lumoView.get();
    ports.ink = m_ink.get();
    ports.field = m_insertion.get();
    ports.deliverer = m_insertion.get();
    ports.agents = m_agents.get();
    ports.trash = m_platform.trash;
    ports.pid = static_cast<int32_t>(QCoreApplication::applicationPid());
    ports.captureFinished = [this](const Path&) { m_window->captureFinished(); };
    m_dictation = std::make_unique<Dictation>(ports);
}

void AppDelegate::wireDictationEvents(Dictation* dictation)
{
    // The taps keep their own copy of the controller's answers; they take new ones at each change of state.
    // The pen starts a new ink take with each capture, and ends it when the capture stops recording.
    dictation->onStateChange = [this, dictation](Dictation::Phase phase) {
        Onboarding::shared().captureChanged(phase == Dictation::Phase::starting ? Onboarding::CaptureChange::starting
                                                                                : Onboarding::CaptureChange::other);
        if (m_fnKey)
            m_fnKey->refreshAnswers();
        if (phase == Dictation::Phase::starting)
            m_pen->takeStarting(dictation->continuesTake());
        else if (phase != Dictation::Phase::recording)
            m_pen->takeEnded();
    };
    dictation->onWillCapture = [this] { m_window->yieldMicrophone(); };
    dictation->onSecondaryClick = [this] { m_window->open(QStringLiteral("lumo right-click")); };
    // While the welcome is in front, a take lands in it.
    dictation->ownStop = [](bool) -> std::optional<OwnStop> {
        auto landing = Onboarding::shared().ownStop();
        if (!landing)
            return std::nullopt;
        return OwnStop{landing->pastes, std::move(landing->land)};
    };
}

void AppDelegate::wirePenToDictation(Dictation* dictation)
{
    m_pen->takeDir = [dictation] { return dictation->takeDir(); };
    m_pen->isCapturing = [dictation] { return dictation->isCapturing(); };
    m_pen->continuesTake = [dictation] { return dictation->continuesTake(); };
    m_pen->inkActivity = [dictation] { dictation->inkActivity(); };
    // A resumed stretch records on a clock that starts anew: strokes are stamped on the whole take's timeline,
    // the one the joined audio keeps.
    DrawView::clockShift = [dictation] { return dictation->timelineShift(); };
}

void AppDelegate::wireVoiceCommands(Dictation* dictation)
{
    dictation->onCommand = [this](VoiceRoute::Command command) {
        Log::write(QStringLiteral("route: command ") + VoiceRoute::rawValue(command));
        const QString voice = QStringLiteral("voice");
        switch (command) {
        case VoiceRoute::Command::hideLumo: m_lumo->setParked(true, voice); break;
        case VoiceRoute::Command::showLumo: showLumo(voice); break;
        case VoiceRoute::Command::openTolva: m_window->open(voice); break;
        case VoiceRoute::Command::openCaptures: m_window->open(WindowPage::of(WindowPage::Top::captures), voice); break;
        case VoiceRoute::Command::openAgents: m_window->open(WindowPage::of(WindowPage::Top::agents), voice); break;
        case VoiceRoute::Command::openDictionary:
            m_window->open(WindowPage::of(WindowPage::Top::dictionary), voice);
            break;
        case VoiceRoute::Command::openShape: m_window->open(WindowPage::of(WindowPage::Top::shape), voice); break;
        case VoiceRoute::Command::openSettings:
            m_window->open(WindowPage::ofSettings(SettingsPanel::Section::general), voice);
            break;
        case VoiceRoute::Command::copyConnectLine: copyConnectLine(); break;
        case VoiceRoute::Command::checkForUpdates: m_updater->checkForUpdates(); break;
        case VoiceRoute::Command::sendFeedback: sendFeedback(); break;
        }
    };
}

void AppDelegate::startTranscriptionQueue(const QDateTime& launchedAt)
{
    Dictation* dictation = m_dictation.get();
    TranscriptionQueue::Work work;
    // A capture found unfinished at launch goes by the settings as they stand now.
    work.finalizeDictation = [dictation](const Path& dir) {
        FinalizeInput input;
        input.settings = TakeSettings::read();
        (void)dictation->finalizer().finalize(dir, input);
    };
    // Another recorder's capture: its video's narration is transcribed, its marks finished from the video and the
    // words, and its page written. No agent is woken for it: Tolva did not record it.
    work.hasEngine = [speech = std::weak_ptr(m_speech)] { return !speech.expired(); };
    work.transcribeVideo = [words = m_speechWords.get()](const Path& video) {
        return words->transcribe(
            video, Transcribers::resolveLocale(Settings::transcriptLocale(), words->supportedLocales()), {});
    };
    work.finishSession = [ink = m_ink.get()](const Path& dir) { return ink->finishSession(dir); };
    work.writePage = [ink = m_ink.get()](const Path& dir) { return ink->writePage(dir); };
    // The dictionary's hearing test keeps out of the way of a transcription.
    work.activity = [self = QPointer(this)](bool busy) {
        if (self)
            self->m_transcribing = busy;
    };
    // A take still waiting for its words at quit (the model may still be loading) is transcribed at the next
    // launch: quitting does not wait for the recogniser.
    SerialQueue& transcription = SerialQueue::named(".transcription");
    SerialQueue& transcriptionWork = SerialQueue::named(".transcription.work");
    transcription.leaveAtQuit();
    transcriptionWork.leaveAtQuit();
    m_transcription = std::make_unique<TranscriptionQueue>(work, executorOf(transcription),
                                                           executorOf(transcriptionWork), mainExecutor());
    runInBackground([queue = m_transcription.get(), launchedAt] {
        const Path library = Settings::saveDirURL();
        // Earlier versions made their folders readable by others.
        for (const Path& own : {Paths::parent(Paths::settingsFile()), Paths::parent(Paths::logFile()),
                                Paths::dataFolder(), Paths::cacheFolder()})
            Library::keepPrivate(own);
        Library::makePrivate(library);
        PickHold::liftAbandoned(library);
        queue->recoverUnfinished(library, launchedAt);
    });
}

void AppDelegate::startDictionaryProbe()
{
    // The hearing test speaks each word and reads it back through the same engine as the takes, and gives way
    // to them: it waits while a take runs or waits to deliver, and while a transcription runs.
    DictionaryProbe::Hooks hooks;
    hooks.busy = [this] { return m_dictation->isBusy() || m_transcribing; };
    // Without its model the engine hears nothing: the words wait until the model is ready.
    hooks.transcriber = [speech = std::weak_ptr(m_speech),
                         clips = std::make_shared<SpeechClips>(m_speech)]() -> std::shared_ptr<ClipTranscriber> {
        const auto engine = speech.lock();
        return engine && engine->modelState() == SpeechModelState::ready ? clips : nullptr;
    };
    hooks.locale = [](const QStringList& supported) {
        return Transcribers::resolveLocale(Settings::transcriptLocale(), supported);
    };
    hooks.library = [] { return Settings::saveDirURL(); };
    DictionaryProbe::start(std::move(hooks));
}

void AppDelegate::bindHotKeys() { m_hotKeys->bindHotKeys(); }
void AppDelegate::unbindHotKeys() { m_hotKeys->unbindHotKeys(); }
void AppDelegate::makeStatusItem()
{
    StatusMenu::Actions actions;
    actions.openWindow = [this] { m_window->open(QStringLiteral("status menu")); };
    actions.lumoParked = [this] { return m_lumo && m_lumo->parked(); };
    actions.showLumo = [this] { showLumo(QStringLiteral("Show Lumo")); };
    actions.hideLumo = [this] {
        if (m_lumo)
            m_lumo->setParked(true, QStringLiteral("Hide Lumo"));
    };
    actions.copyConnectLine = [this] { copyConnectLine(); };
    actions.checkForUpdates = [this] { m_updater->checkForUpdates(); };
    actions.sendFeedback = [this] { sendFeedback(); };
    actions.quit = [] { QCoreApplication::quit(); };
    m_statusMenu = std::make_unique<StatusMenu>(std::move(actions));
    m_statusMenu->showStatusItem();
}

void AppDelegate::copyConnectLine()
{
    QApplication::clipboard()->setText(Agents::connectCommand());
    // During a capture, or with the lumo out of sight, the copy happens without a word.
    if (m_dictation && m_dictation->isIdle() && !(m_lumo && m_lumo->parkedOut()))
        m_lumoView->announce(QStringLiteral("Copied"), false);
}

void AppDelegate::sendFeedback()
{
    if (auto opened = Beta::openFeedback(*m_platform.opener); !opened) {
        Log::write(QStringLiteral("app: feedback: ") + opened.error().message);
        if (m_lumoView)
            m_lumoView->announce(opened.error().message, false);
    }
}

void AppDelegate::makeWindow()
{
    TolvaWindow::Services services;
    services.platform = m_platform;
    // The page sends the words it shows: those are what the person saw and chose to hand over.
    services.send = [this](const Path& folder, const QString& agentID, const QString& shownWords) {
        HandedWords handed = Cleanup::handedWords(folder);
        handed.words = shownWords;
        return AgentOffers::send(folder, agentID, m_agents.get(), handed);
    };
    // The copy shares the paste's queue, so a copy and a paste never interleave their clipboard writes.
    services.copyTranscript = [this](const QString& words, const std::optional<Path>& sheet) {
        if (m_insertion)
            m_insertion->copyTranscript(words, sheet);
    };
    // While the settings page records a shortcut, the taps hand it the modifiers (it reads the keys from its own
    // window), so that no key it is given starts a capture or draws.
    services.unbindHotKeys = [this] {
        unbindHotKeys();
        if (m_fnKey)
            (void)m_fnKey->recordModifiers([](uint64_t, int64_t) {});
    };
    services.bindHotKeys = [this] {
        if (m_fnKey)
            (void)m_fnKey->recordModifiers(nullptr);
        bindHotKeys();
    };
    services.keysChanged = [this] { keysChanged(); };
    services.sweepAudio = [this] { sweepAudio(); };
    services.fadeSettingChanged = [this] { fadeSettingChanged(); };
    services.localModel = &LocalModel::shared();
    services.website = Beta::website();
    services.contact = Beta::contact();
    services.supportedLocales = [this] { return m_speech ? m_speech->supportedLocales() : QStringList{}; };
    // Picking a model wakes it at once, a hold left by memory pressure lifted, so that it loads ahead of the next take.
    services.shapeEngineChanged = [] { ShapeRunner::shared().sync(true); };
    // The shortcut recorder reads keys in the window, by their X keycodes.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        m_keyMap = std::make_unique<XKeyMap>();
        m_keyMap->load(x11->display());
        services.storedKeyCode = [map = m_keyMap.get()](quint32 keycode) -> int64_t {
            return keycode < 256 ? map->storedFor(static_cast<uint8_t>(keycode)) : -1;
        };
    }
    m_window = std::make_unique<TolvaWindow>(std::move(services));
}

void AppDelegate::makeLumo()
{
    // The controller presents the lumo and takes its clicks.
    m_lumo = std::make_unique<VoiceSphere>(m_platform);
    m_displaySleep = std::make_unique<X11DisplaySleep>();
    m_lumo->followDisplaySleep(*m_displaySleep);
    m_windowPixels = std::make_unique<X11WindowPixels>();
    m_lumo->showFramesThrough(*m_windowPixels);
}

ParloWatch::Answer AppDelegate::askAboutParlo()
{
    const std::optional<FrontWindow> before = m_desktop->frontWindow();
    const ParloWatch::Answer answer = ParloWatch::alert([this](uint64_t window) { m_desktop->activate(window); });
    // The window that was in front gets the keyboard back, unless it was Tolva's own or Parlo's.
    const bool parlo = before && (before->wmInstance.compare(ParloWatch::programName, Qt::CaseInsensitive) == 0 ||
                                  before->wmClass.compare(ParloWatch::programName, Qt::CaseInsensitive) == 0);
    if (before && !parlo && before->pid != QCoreApplication::applicationPid())
        m_desktop->activate(before->window);
    return answer;
}

bool AppDelegate::applicationShouldHandleReopen()
{
    Log::write(QStringLiteral("app: opened again"));
    m_window->open(QStringLiteral("opened again"));
    if (m_lumo && m_lumo->parked())
        showLumo(QStringLiteral("opened again"));
    return true;
}

void AppDelegate::openPaths(const QStringList& paths)
{
    for (const QString& path : paths)
        openRecording(path);
}

void AppDelegate::openRecording(const QString& path)
{
    const QString folder = Files::isFolder(path) ? path : Paths::parent(path);
    const Path page = Paths::join(folder, QLatin1String(RecordingPage::filename));
    // The page is written afresh from the capture's records each time it is opened: an index.html already there
    // may come from another program, and the browser would show it as Tolva's. One that cannot be written is
    // not opened.
    if (!RecordingPage::write(folder)) {
        Log::write(QStringLiteral("app: no page for %1: it has no recording to show, or could not be written")
                       .arg(Paths::lastComponent(folder)));
        return;
    }
    if (auto opened = m_platform.opener->openPath(page); !opened)
        Log::write(QStringLiteral("app: could not open %1: %2").arg(page, opened.error().message));
}

void AppDelegate::sweepAudio()
{
    const Path library = Settings::saveDirURL();
    const KeepAudio::Setting setting = Settings::keepAudio();
    runInBackground([library, setting] { KeepAudio::sweep(library, setting, QDateTime::currentDateTimeUtc()); });
}

void AppDelegate::openLibrary()
{
    const Path library = Settings::saveDirURL();
    (void)Files::makeFolder(library);
    if (auto opened = m_platform.opener->openPath(library); !opened)
        Log::write(QStringLiteral("app: could not open the library: ") + opened.error().message);
}

void AppDelegate::applicationWillTerminate()
{
    // The windows, the lumo and the tray icon go at once: what follows may take a few seconds, and nothing on
    // screen answers any more.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->hide();
    m_keepAudioTimer.stop();
    // The launch's recovery may still be reading the library: it ends at the next folder, and the next launch
    // finds what it left.
    if (m_transcription)
        m_transcription->stop();
    // The word being heard is let go at once: its next question would wait for a main thread that is leaving.
    DictionaryProbe::stop();
    if (m_ink)
        m_ink->stopWaiting();
    const bool dictationFinished = !m_dictation || m_dictation->finishForQuit(2);
    if (m_fnKey)
        m_fnKey->stop();
    m_keyEvents->stop();
    ShapeRunner::shared().stopForQuit();
    // With the helper gone its requests have ended; what shaping work remains ends within moments.
    ShapeWorkers::stop(3000);
    Log::write(QStringLiteral("app: quitting"));
    Log::flush();
    if (!dictationFinished) {
        // Finishing work that outran its bound still uses the services this delegate owns: the process ends
        // here, as after a kill, rather than destroy them under it. The next launch finishes those captures.
        std::_Exit(0);
    }
}

} // namespace tolva
