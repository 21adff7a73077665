#include "dictation/TakeMeta.h"

#include "base/Json.h"
#include "base/Time.h"
#include "records/Transcript.h"

#include <QDateTime>

namespace tolva::TakeMeta {

Result<void> write(const Path& dir, const QJsonObject& extra, Hold hold,
                   const std::function<Result<void>()>& beforeWrite)
{
    return Transcript::stampMetaChecked(dir, extra, [hold, &beforeWrite](const QJsonObject& meta) -> Result<void> {
        if (Json::string(meta, QLatin1StringView("kind")) != QStringLiteral("dictation"))
            return failure(Error::tolva(14, QStringLiteral("dictation meta.json is missing kind")));
        if (hold == Hold::kept && Json::boolean(meta, QLatin1StringView("held")) != true)
            return failure(Error::tolva(14, QStringLiteral("dictation meta.json is missing held")));
        if (beforeWrite)
            return beforeWrite();
        return {};
    });
}

QJsonObject closedStamps(double duration, double zeroHost)
{
    QJsonObject extra{{QStringLiteral("endedAt"), now()}, {QStringLiteral("duration"), duration}};
    if (zeroHost > 0)
        extra.insert(QStringLiteral("audioZeroHost"), zeroHost);
    return extra;
}

QString now() { return Time::iso8601(QDateTime::currentDateTimeUtc()); }

} // namespace tolva::TakeMeta
