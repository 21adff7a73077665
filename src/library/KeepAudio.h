#pragma once

#include "base/Paths.h"
#include "base/Result.h"
#include "settings/KeepAudioSetting.h"

#include <QDateTime>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace tolva::KeepAudio {

inline constexpr double days30Seconds = 2'592'000;
/// The value of meta.json's "audio" once the audio file is gone.
inline constexpr const char* removedMark = "removed";

/// Removes one audio file. The app sets it to move the file to the Trash; until then nothing is removed.
using Discard = std::function<Result<void>(const Path& file)>;
void setDiscard(Discard discard);

/// The retention rule over a transcript status ("done", "pending"…) and the capture's age.
[[nodiscard]] bool shouldRemove(Setting setting, double age, const std::optional<QString>& transcript, bool hasVideo);

/// Removes the capture's audio when every test passes; true when it went now. "audio": "removed" is stamped
/// into meta.json at once. `finishing` is the controller's call right after a take, which does not wait for
/// "sessionReady".
bool remove(const Path& dir, const QJsonObject& meta, Setting setting, double age, bool finishing);

/// Applies `remove` to every capture of the library and logs how many lost their audio.
void sweep(const Path& library, Setting setting, const QDateTime& now = QDateTime::currentDateTimeUtc());

/// When the take was made: meta.json's "startedAt", else the folder's name, else its creation date.
[[nodiscard]] std::optional<QDateTime> takeDate(const Path& dir, const QJsonObject& meta);
/// The capture's meta.json as an object, or nothing.
[[nodiscard]] std::optional<QJsonObject> readMeta(const Path& dir);

} // namespace tolva::KeepAudio
