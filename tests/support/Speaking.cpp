#include "support/Speaking.h"

#include "support/Person.h"

namespace tolva::test {
namespace {

QString escapedForMarkup(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

bool writeSpokenClip(const Path& clip, const QString& sentence, int wordsPerMinute)
{
    const QString markup = escapedForMarkup(sentence) + QStringLiteral("<break time=\"1000ms\"/>");
    return run(QStringLiteral("espeak-ng"),
               {QStringLiteral("-m"), QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"), clip,
                markup},
               nullptr, std::chrono::seconds(30));
}

bool writeVoiceClip(const Path& clip, const QString& sentence, const QString& voice)
{
    const Path bare = clip + QStringLiteral(".bare.wav");
    return run(QStringLiteral("flite"),
               {QStringLiteral("-voice"), voice, QStringLiteral("-t"), sentence, QStringLiteral("-o"), bare}) &&
           run(QStringLiteral("sox"), {bare, clip, QStringLiteral("pad"), QStringLiteral("0"), QStringLiteral("1")});
}

bool say(const Path& clip) { return run(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip}); }

} // namespace tolva::test
