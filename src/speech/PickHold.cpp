/*
 * Walks the library's capture folders once and clears a leftover `awaitingPick` in each one's
 * meta, passing over other folders and metas that cannot be read.
 */
#include "speech/PickHold.h"

#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "records/CaptureMeta.h"
#include "records/RecordingPackage.h"

namespace tolva::PickHold {

void liftAbandoned(const Path& library)
{
    const auto names = Files::list(library);
    if (!names)
        return;
    for (const QString& name : *names) {
        const Path dir = Paths::join(library, name);
        if (!RecordingPackage::isCaptureFolder(dir))
            continue;
        const auto meta = Json::readObject(CaptureMeta::path(dir));
        // A meta without the key does not compare equal to true, so it is neither rewritten nor
        // logged.
        if (!meta || Json::boolean(*meta, QLatin1StringView("awaitingPick")) != true)
            continue;
        CaptureMeta::stamp(dir, std::nullopt, {{QStringLiteral("awaitingPick"), false}});
        Log::write(QStringLiteral("pick: %1 \u2192 hold lifted, nobody left to pick").arg(name));
    }
}

} // namespace tolva::PickHold
