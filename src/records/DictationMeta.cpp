/*
 * Builds, without touching any file, the objects and texts that make up a dictation's meta.json. A
 * take starts from opening, and recordingFailed, sessionReady and marks give the few keys that a
 * later event changes, to be merged over it. audioFile reads the audio's name back from such an
 * object.
 */
#include "records/DictationMeta.h"

#include "base/Json.h"
#include "records/SessionManifest.h"

namespace tolva::DictationMeta {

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

// "session" names its file from the start, so its presence says nothing about that file;
// "sessionReady" is left out until its own stamp is merged in.
QJsonObject opening(const QString& title, const QString& startedAt, const QString& app, const QString& cli)
{
    return QJsonObject{{QStringLiteral("title"), title},
                       {Key::kind, QStringLiteral("dictation")},
                       {Key::capture, QStringLiteral("audio")},
                       {Key::audioFile, QString::fromLatin1(audioName)},
                       {Key::startedAt, startedAt},
                       {QStringLiteral("hasMicrophone"), true},
                       {Key::transcript, QStringLiteral("pending")},
                       {Key::held, true},
                       {QStringLiteral("awaitingPick"), false},
                       {Key::session, QString::fromLatin1(SessionManifest::filename)},
                       {Key::app, app},
                       {QStringLiteral("cli"), cli},
                       {Key::howToRead, audioOnlyHowToRead()}};
}

QString audioFile(const QJsonObject& meta)
{
    const auto name = Json::string(meta, Key::audioFile);
    // The backslash counts as a separator too, and the suffix must match in case: "sub\take.m4a"
    // and "take.M4A" both give "audio.m4a".
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\')) ||
        name->contains(QChar(0)) || !name->endsWith(QLatin1String(".m4a")))
        return QString::fromLatin1(audioName);
    return *name;
}

QJsonObject recordingFailed() { return {{Key::recordingFailed, true}, {Key::transcript, QStringLiteral("failed")}}; }

QJsonObject sessionReady()
{
    return {{Key::session, QString::fromLatin1(SessionManifest::filename)}, {Key::sessionReady, true}};
}

// Merged over opening's object, these replace two of its values: "capture" goes from "audio" to
// "audio+stills", and the reading guide becomes the one that explains the images. `count` is not
// checked here.
QJsonObject marks(int count)
{
    return {{Key::ink, true},
            {Key::annotations, count},
            {Key::capture, QStringLiteral("audio+stills")},
            {Key::howToRead, marksHowToRead()}};
}

} // namespace tolva::DictationMeta
