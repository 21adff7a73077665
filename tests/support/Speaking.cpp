#include "support/Speaking.h"

#include <QProcess>

namespace tolva::test {
namespace {

bool runs(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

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
    return runs(QStringLiteral("espeak-ng"),
                {QStringLiteral("-m"), QStringLiteral("-s"), QString::number(wordsPerMinute), QStringLiteral("-w"),
                 clip, markup},
                30000);
}

bool say(const Path& clip) { return runs(QStringLiteral("paplay"), {QStringLiteral("--device=speaker"), clip}, 60000); }

} // namespace tolva::test
