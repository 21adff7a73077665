#include "app/AppDelegate.h"

#include "base/AppInfo.h"
#include "base/Files.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "library/KeepAudio.h"
#include "linux/media/FfmpegAudioFiles.h"
#include "linux/open/XdgOpener.h"
#include "linux/pulse/PulseMicrophone.h"
#include "linux/trash/FreedesktopTrash.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace tolva {
namespace {

constexpr int daySeconds = 86'400;
const QString pageName = QStringLiteral("index.html");

} // namespace

AppDelegate::AppDelegate()
    : m_trash(std::make_unique<FreedesktopTrash>()), m_opener(std::make_unique<XdgOpener>()),
      m_microphone(std::make_unique<PulseMicrophone>()), m_audioFiles(std::make_unique<FfmpegAudioFiles>())
{
    m_platform.trash = m_trash.get();
    m_platform.opener = m_opener.get();
    m_platform.microphone = m_microphone.get();
    m_platform.audioFiles = m_audioFiles.get();
}

AppDelegate::~AppDelegate() { Settings::setDeviceLookup({}); }

void AppDelegate::applicationDidFinishLaunching()
{
    Settings::registerDefaults();
    // The chosen microphone counts only while the sound server lists it.
    Settings::setDeviceLookup([microphone = m_platform.microphone](const QString& uid) {
        const auto devices = microphone->devices();
        return devices && std::any_of(devices->begin(), devices->end(),
                                      [&](const AudioDevice& device) { return device.id == uid; });
    });

    KeepAudio::setDiscard([trash = m_platform.trash](const Path& file) { return trash->moveToTrash(file); });

    sweepAudio();
    m_keepAudioTimer.setInterval(daySeconds * 1000);
    connect(&m_keepAudioTimer, &QTimer::timeout, this, &AppDelegate::sweepAudio);
    m_keepAudioTimer.start();

    Log::write(QStringLiteral("app: %1 started").arg(AppInfo::appAndVersion()));
}

bool AppDelegate::applicationShouldHandleReopen()
{
    Log::write(QStringLiteral("app: opened again"));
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
    const Path page = Paths::join(folder, pageName);
    if (Files::exists(page)) {
        if (auto opened = m_platform.opener->openPath(page); !opened)
            Log::write(QStringLiteral("app: could not open %1: %2").arg(page, opened.error().message));
    }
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
    m_keepAudioTimer.stop();
    Log::write(QStringLiteral("app: quitting"));
    Log::flush();
}

} // namespace tolva
