#include "records/DictationMeta.h"

#include "base/Json.h"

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

QJsonObject opening(const QString& title, const QString& startedAt, const QString& app, const QString& cli)
{
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("kind"), QStringLiteral("dictation")},
                       {QStringLiteral("capture"), QStringLiteral("audio")},
                       {QStringLiteral("audioFile"), QString::fromLatin1(audioName)},
                       {QStringLiteral("startedAt"), startedAt},
                       {QStringLiteral("hasMicrophone"), true},
                       {QStringLiteral("transcript"), QStringLiteral("pending")},
                       {QStringLiteral("held"), true},
                       {QStringLiteral("awaitingPick"), false},
                       {QStringLiteral("session"), QStringLiteral("session.json")},
                       {QStringLiteral("app"), app},
                       {QStringLiteral("cli"), cli},
                       {QStringLiteral("howToRead"), audioOnlyHowToRead()}};
}

QString audioFile(const QJsonObject& meta)
{
    const auto name = Json::string(meta, QLatin1StringView("audioFile"));
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\')) ||
        name->contains(QChar(0)) || !name->endsWith(QLatin1String(".m4a")))
        return QString::fromLatin1(audioName);
    return *name;
}

} // namespace tolva::DictationMeta
