#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolva {

class AudioFiles;

/// The join of a paused take's parts (audio-1.m4a, audio-2.m4a, ...) into its one audio file, in part order
/// and without gaps. Parts that cannot be read are set aside as audio-N-unfinished.m4a and left out.
namespace DictationAudio {

/// The outcome of a join.
struct Joined {
    QStringList parts;          ///< the readable parts, in order: the joined sound is these, one after another
    std::vector<double> starts; ///< where each of `parts` begins in the joined sound, in seconds
    double duration = 0.0;      ///< the length of the joined sound
    QStringList setAside;       ///< the parts that could not be read

    friend bool operator==(const Joined&, const Joined&) = default;
};

/// Errors of a join carry this domain.
inline const QString errorDomain = QStringLiteral("DictationAudio");
enum JoinError { nothingReadable = 1, exportFailed = 2 };

/// "no stretch could be read (audio-1.m4a, audio-2.m4a)"
[[nodiscard]] Error nothingReadableError(const QStringList& names);
/// "the joined file could not be written: " + why
[[nodiscard]] Error exportError(const QString& why);

/// The name of the capture's final audio file, from its meta.json; "audio.m4a" when meta.json is missing or
/// names anything but a plain .m4a file inside the folder.
[[nodiscard]] QString audioName(const Path& dir);

/// Joins the parts in `dir` into `audio` (a name inside `dir`). Nothing to join, or a join that had already
/// finished and left its parts (which are then removed), gives nothing. `beforeCommit` runs once the
/// joined sound has taken the final name and before the parts are removed, so the caller stamps only what the
/// folder holds. A failure leaves the parts in place; so does a part that cannot be read and cannot be set aside
/// either, which would otherwise be taken for a leftover of a finished join.
[[nodiscard]] Result<std::optional<Joined>> joinStretches(AudioFiles& files, const Path& dir, const QString& audio,
                                                          const std::function<void(const Joined&)>& beforeCommit);

} // namespace DictationAudio
} // namespace tolva
