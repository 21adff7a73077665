#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonObject>

#include <functional>

namespace tolva::TakeMeta {

/// Whether the write may clear "held": only a hand-over to an agent does.
enum class Hold { kept, releasing };

/// The controller's checked stamp: meta.json must be a dictation's, and a held one unless the hold is being
/// released; `beforeWrite` runs inside the stamp and may stop it. Nothing is written on a refusal.
[[nodiscard]] Result<void> write(const Path& dir, const QJsonObject& extra, Hold hold = Hold::kept,
                                 const std::function<Result<void>()>& beforeWrite = {});

/// How a stretch's audio file was left when it closed.
enum class Audio { whole, failed };

/// "endedAt" now, "duration" and, when known, "audioZeroHost": the stamps of a closed stretch, with the failure
/// stamp when its file was not saved whole.
[[nodiscard]] QJsonObject closedStamps(double duration, double zeroHost, Audio audio = Audio::whole);

/// The current time as meta.json's dates are written.
[[nodiscard]] QString now();

} // namespace tolva::TakeMeta
