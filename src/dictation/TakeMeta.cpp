/*
 * Stamps a dictation's meta.json and prepares the fields that describe a closed stretch. write()
 * hands its conditions to CaptureMeta::stampChecked as a callback that looks at the metadata and
 * can refuse. closedStamps() only builds an object; a caller still has to have it written.
 */
#include "dictation/TakeMeta.h"

#include "base/Json.h"
#include "base/Time.h"
#include "records/CaptureMeta.h"

#include <QDateTime>

namespace tolva::TakeMeta {

namespace Key = CaptureMeta::Key;

Result<void> write(const Path& dir, const QJsonObject& extra, Hold hold,
                   const std::function<Result<void>()>& beforeWrite)
{
    return CaptureMeta::stampChecked(dir, extra, [hold, &beforeWrite](const QJsonObject& meta) -> Result<void> {
        if (Json::string(meta, Key::kind) != QStringLiteral("dictation"))
            return failure(
                Error::tolva(Error::Tolva::metaRefused, QStringLiteral("dictation meta.json is missing kind")));
        if (hold == Hold::kept && Json::boolean(meta, Key::held) != true)
            return failure(
                Error::tolva(Error::Tolva::metaRefused, QStringLiteral("dictation meta.json is missing held")));
        // This runs after both checks, so the caller's step does not take place for a file that is
        // refused; its own failure is passed on as the refusal.
        if (beforeWrite)
            return beforeWrite();
        return {};
    });
}

QJsonObject closedStamps(double duration, double zeroHost, Audio audio)
{
    QJsonObject extra = audio == Audio::failed ? CaptureMeta::audioFailed() : QJsonObject();
    extra.insert(Key::endedAt, now());
    extra.insert(Key::duration, duration);
    // Zero means the host time is not known; the key is then left out instead of storing a false
    // zero.
    if (zeroHost > 0)
        extra.insert(Key::audioZeroHost, zeroHost);
    return extra;
}

QString now() { return Time::iso8601(QDateTime::currentDateTimeUtc()); }

} // namespace tolva::TakeMeta
