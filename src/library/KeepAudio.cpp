/*
 * Decides whether a capture's audio may go, hands the file to a replaceable discard function and
 * records the removal in meta.json. A sweep reads each capture's metadata, works out its age and
 * passes both to the removal, which can also be called directly when a take finishes. The discard
 * function is shared by the whole process behind a mutex and refuses until one is set.
 */
#include "library/KeepAudio.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Time.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"
#include "records/Transcript.h"

#include <mutex>

namespace tolva::KeepAudio {
namespace {

std::mutex discardMutex;
Discard& currentDiscard()
{
    // Failing by default makes `remove` return before it stamps anything, so meta.json keeps
    // matching the file on disk.
    static Discard discard = [](const Path&) -> Result<void> {
        return failure(Error::plain(QStringLiteral("no Trash is set up")));
    };
    return discard;
}

bool isText(const QJsonObject& meta, const char* key, QStringView value)
{
    const auto text = Json::string(meta, QLatin1StringView(key));
    return text && *text == value;
}

} // namespace

void setDiscard(Discard discard)
{
    std::lock_guard lock(discardMutex);
    currentDiscard() = std::move(discard);
}

bool shouldRemove(Setting setting, double age, const std::optional<QString>& transcript, bool hasVideo)
{
    // These conditions come before the setting: even `never` keeps the audio while the transcript
    // is missing or not "done", or when there is a video.
    if (!transcript || hasVideo || *transcript != u"done")
        return false;
    switch (setting) {
    case Setting::forever: return false;
    case Setting::never: return true;
    // The limit is inclusive and in seconds: an age of 2,592,000 (30 × 86,400) removes the audio,
    // 2,591,999 keeps it.
    case Setting::days30: return age >= days30Seconds;
    }
    return false;
}

bool remove(const Path& dir, const QJsonObject& meta, Setting setting, double age, bool finishing)
{
    if (!isText(meta, "kind", u"dictation"))
        return false;
    if (!finishing && Json::boolean(meta, CaptureMeta::Key::sessionReady) != true)
        return false;
    if (isText(meta, "audio", u"removed"))
        return false;
    const bool hasVideo = Files::exists(Paths::join(dir, QStringLiteral("video.mp4")));
    if (!shouldRemove(setting, age, Json::string(meta, QLatin1StringView("transcript")), hasVideo))
        return false;
    // The status in meta.json is not enough: without the transcript file, the audio may be all
    // that is left of the words.
    if (!Files::exists(Paths::join(dir, QString::fromLatin1(Transcript::filename))))
        return false;
    // Only a plain ".m4a" file directly inside the capture folder may be removed.
    const auto stored = Json::string(meta, QLatin1StringView("audioFile"));
    const QString name = stored ? *stored : QString::fromLatin1(CaptureMeta::audioName);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)) || !name.endsWith(QLatin1String(".m4a")))
        return false;
    const Path file = Paths::join(dir, name);
    if (!Files::exists(file))
        return false;
    // The function is copied under the lock and called after its release, so a slow move does not
    // block `setDiscard`, and a discard that calls `setDiscard` cannot deadlock.
    Discard discard;
    {
        std::lock_guard lock(discardMutex);
        discard = currentDiscard();
    }
    // On failure meta.json stays unstamped, so a later sweep tries this capture again.
    if (auto discarded = discard(file); !discarded) {
        Log::write(QStringLiteral("keep audio: could not trash %1/%2: %3")
                       .arg(Paths::lastComponent(dir), name, discarded.error().message));
        return false;
    }
    // The removal is recorded the moment it happens, so that a quit before the take's last stamp cannot
    // leave a capture whose meta.json still promises its audio.
    CaptureMeta::stamp(dir, std::nullopt, QJsonObject{{QStringLiteral("audio"), QLatin1String(removedMark)}});
    return true;
}

void sweep(const Path& library, Setting setting, const QDateTime& now)
{
    if (setting == Setting::forever)
        return;
    auto names = Files::list(library);
    if (!names)
        return;
    int count = 0;
    for (const QString& name : *names) {
        const Path dir = Paths::join(library, name);
        if (!RecordingPackage::isCaptureFolder(dir))
            continue;
        const auto meta = readMeta(dir);
        if (!meta)
            continue;
        const auto date = takeDate(dir, *meta);
        // An undated capture gets age 0 and one dated in the future a negative age, so the 30-day
        // setting keeps both; `never` ignores age.
        const double age = date ? static_cast<double>(date->msecsTo(now)) / 1000.0 : 0.0;
        if (remove(dir, *meta, setting, age, false))
            ++count;
    }
    if (count > 0)
        Log::write(QStringLiteral("keep audio: %1 — %2 capture%3 lost their audio")
                       .arg(rawValue(setting))
                       .arg(count)
                       .arg(count == 1 ? QString() : QStringLiteral("s")));
}

std::optional<QDateTime> takeDate(const Path& dir, const QJsonObject& meta)
{
    // A "startedAt" that does not parse falls through to the folder's name instead of ending the
    // search.
    if (const auto startedAt = Json::string(meta, QLatin1StringView("startedAt"))) {
        if (auto date = Time::parseIso8601(*startedAt))
            return date;
    }
    if (auto date = RecordingPackage::date(Paths::lastComponent(dir)))
        return date;
    if (auto created = Files::creationTime(dir))
        return Time::fromSeconds(*created);
    return std::nullopt;
}

std::optional<QJsonObject> readMeta(const Path& dir)
{
    auto object = Json::readObject(CaptureMeta::path(dir));
    if (!object)
        return std::nullopt;
    return *object;
}

} // namespace tolva::KeepAudio
