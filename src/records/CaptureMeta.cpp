/*
 * Keeps a capture folder's meta.json up to date and builds the JSON objects that go into it.
 * create writes a whole file, while stamp and stampChecked merge keys into the one on disk; all
 * three run on the same named queue, so a read and the write that follows it are one step for
 * these callers. The functions from audioOnlyHowToRead on touch no file: opening gives the object
 * a dictation starts with, and others give small stamps to merge over it. audioFile goes the other
 * way and reads a name out of a loaded object.
 */
#include "records/CaptureMeta.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/SerialQueue.h"
#include "records/SessionManifest.h"
#include "records/Transcript.h"

#include <cerrno>

namespace tolva::CaptureMeta {
namespace {

SerialQueue& stampQueue() { return SerialQueue::named(".meta-stamp"); }

Error notAnObject() { return Error::tolva(Error::Tolva::metaRefused, QStringLiteral("meta.json is not an object")); }

// Callers run this inside the stamp queue, since it does no queueing of its own. Encoding comes
// first, so an object that cannot be encoded leaves the file on disk as it was.
Result<void> writeMeta(const Path& dir, const QJsonObject& meta)
{
    auto bytes = Json::write(meta, Json::Form::pretty);
    if (!bytes)
        return failure(bytes.error());
    return Files::writeAtomically(path(dir), *bytes);
}

/// Moves a meta.json that does not parse out of the way, to "meta-unread.json" (then "-2" up to "-99"), so that
/// the stamp that replaces it loses nothing another program wrote there. False when it stays where it is.
bool keepAside(const Path& dir)
{
    Path aside = Paths::join(dir, QStringLiteral("meta-unread.json"));
    // Each pass tries the name built by the one before: n = 2 tries the plain name, n = 3 tries
    // "-2" and n = 100 tries "-99", the last.
    for (int n = 2; n <= 100; ++n) {
        auto moved = Files::move(path(dir), aside, Files::Replace::no);
        if (moved)
            return true;
        // Only a taken name leads to another try; any other error ends the search with the file
        // still in place.
        if (moved.error().code != EEXIST)
            return false;
        aside = Paths::join(dir, QStringLiteral("meta-unread-%1.json").arg(n));
    }
    return false;
}

} // namespace

Path path(const Path& dir) { return Paths::join(dir, QString::fromLatin1(filename)); }

void stamp(const Path& dir, const std::optional<QString>& status, const QJsonObject& extra)
{
    stampQueue().sync([&] {
        QJsonObject meta;
        auto bytes = Files::read(path(dir));
        if (bytes) {
            if (auto object = Json::parseObject(*bytes))
                meta = *object;
            else if (!keepAside(dir))
                return;
        } else if (bytes.error().code != ENOENT) {
            // The file is there but could not be read: replacing it would lose every key it holds.
            return;
        }
        if (status)
            meta.insert(Key::transcript, *status);
        // Runs after the status is set, so a "transcript" key in `extra` wins: status "done" with
        // a null "transcript" leaves no such key at all.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isNull() || it.value().isUndefined())
                meta.remove(it.key());
            else
                meta.insert(it.key(), it.value());
        }
        (void)writeMeta(dir, meta);
    });
}

// Needs an existing file, so create has to come first. `validate` runs inside the queue's block,
// on the very object the merge starts from, so no other stamp can slip in between the check and
// the write. A null in `extra` is stored as a null here, where stamp would remove the key.
Result<void> stampChecked(const Path& dir, const QJsonObject& extra, const Validate& validate)
{
    Result<void> result;
    stampQueue().sync([&] {
        auto bytes = Files::read(path(dir));
        if (!bytes) {
            result = failure(bytes.error());
            return;
        }
        auto value = Json::parse(*bytes);
        if (!value) {
            result = failure(value.error());
            return;
        }
        if (!value->isObject()) {
            result = failure(notAnObject());
            return;
        }
        QJsonObject meta = value->toObject();
        if (validate) {
            if (auto valid = validate(meta); !valid) {
                result = valid;
                return;
            }
        }
        for (auto it = extra.begin(); it != extra.end(); ++it)
            meta.insert(it.key(), it.value());
        result = writeMeta(dir, meta);
    });
    return result;
}

// Nothing is merged: keys of an earlier meta.json are gone afterwards. The queue still matters,
// because a stamp that had already read the old file could otherwise write it back over this one.
Result<void> create(const Path& dir, const QJsonObject& meta)
{
    Result<void> result;
    stampQueue().sync([&] { result = writeMeta(dir, meta); });
    return result;
}

void stampTranscribed(const Path& dir, const Transcript& transcript)
{
    stamp(dir, QStringLiteral("done"),
          QJsonObject{{Key::transcriptFile, QString::fromLatin1(Transcript::filename)},
                      {Key::transcriptLocale, transcript.locale},
                      {Key::transcriptEngine, transcript.engine}});
}

void stampTranscriptFailed(const Path& dir, const QString& why)
{
    stamp(dir, QStringLiteral("failed"), {{Key::transcriptError, why}});
}

QString audioOnlyHowToRead()
{
    return QStringLiteral("`<cli> session \"<this folder>\"` prints the transcript. This take is audio-only; there is "
                          "no video.mp4. audio.m4a is there unless meta says `audio: removed`. held:true until an "
                          "explicit agent send.");
}

QString marksHowToRead()
{
    return QStringLiteral(
        "`<cli> session \"<this folder>\"` prints the transcript and each mark drawn during the take: when, where, "
        "what was under it, and what was said. Read the images it lists (annotations/aNN.png with the ink, -clean.png "
        "without, -window.jpg the window it was drawn on, whole; only the windows under a mark are captured, the rest "
        "is blank white). There is no video.mp4. held:true until an explicit agent send.");
}

QJsonObject opening(const QString& title, const QString& startedAt, const QString& app, const QString& cli)
{
    return QJsonObject{{Key::title, title},
                       {Key::kind, QStringLiteral("dictation")},
                       {Key::capture, QStringLiteral("audio")},
                       {Key::audioFile, QString::fromLatin1(audioName)},
                       {Key::startedAt, startedAt},
                       {Key::hasMicrophone, true},
                       {Key::transcript, QStringLiteral("pending")},
                       {Key::held, true},
                       {Key::awaitingPick, false},
                       {Key::session, QString::fromLatin1(SessionManifest::filename)},
                       {Key::app, app},
                       {Key::cli, cli},
                       {Key::howToRead, audioOnlyHowToRead()}};
}

// A separator could lead out of the folder, and a NUL would cut the name short in a C path call.
// "sub/take.m4a" and "take.M4A" both give "audio.m4a", the suffix test being case-sensitive;
// "take.m4a" is returned as it is.
QString audioFile(const QJsonObject& meta)
{
    const auto name = Json::string(meta, Key::audioFile);
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\')) ||
        name->contains(QChar(0)) || !name->endsWith(QLatin1String(".m4a")))
        return QString::fromLatin1(audioName);
    return *name;
}

QJsonObject audioFailed() { return {{Key::recordingFailed, true}}; }

QJsonObject recordingFailed()
{
    QJsonObject stamps = audioFailed();
    stamps.insert(Key::transcript, QStringLiteral("failed"));
    return stamps;
}

QJsonObject sessionReady()
{
    return {{Key::session, QString::fromLatin1(SessionManifest::filename)}, {Key::sessionReady, true}};
}

QJsonObject marks(int count)
{
    return {{Key::ink, true},
            {Key::annotations, count},
            {Key::capture, QStringLiteral("audio+stills")},
            {Key::howToRead, marksHowToRead()}};
}

} // namespace tolva::CaptureMeta
