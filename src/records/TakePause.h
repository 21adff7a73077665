#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolva::TakePause {

/// What the person picks on a paused take, and what the controller then does.
enum class Choice { resume, paste, save, copy, send, discard };
enum class Effect { resume, discardNow, holdNow, endThenDeliver };
[[nodiscard]] Effect effect(Choice choice);

/// The plan for a finished take's stretch files.
struct Plan {
    enum class Kind { none, join, tidy };
    Kind kind = Kind::none;
    QStringList files;

    [[nodiscard]] static Plan none() { return {}; }
    [[nodiscard]] static Plan join(QStringList files) { return {Kind::join, std::move(files)}; }
    [[nodiscard]] static Plan tidy(QStringList files) { return {Kind::tidy, std::move(files)}; }
    friend bool operator==(const Plan&, const Plan&) = default;
};

inline constexpr const char* joiningName = "audio-joined.m4a";
/// "audio-3.m4a"
[[nodiscard]] QString partName(qint64 n);
/// "audio-3-unfinished.m4a"
[[nodiscard]] QString unfinishedName(qint64 n);
/// Moves the part `file` of stretch `part` out of a join's way: to audio-N-unfinished.m4a in its folder or,
/// when that is taken, the first free audio-N-unfinished-K.m4a (K from 2 to 99); nothing is ever replaced.
/// A file that is not there is nothing to do.
[[nodiscard]] Result<void> setAside(const Path& file, qint64 part);
/// The stretch number of a part file's name ("audio-007.m4a" is 7), or nothing for every other name.
[[nodiscard]] std::optional<qint64> partNumber(QStringView name);

/// `files` are the names in the capture folder, in listing order; `audio` the final audio's name.
[[nodiscard]] Plan plan(const QStringList& files, const QString& audio);
/// Where each stretch begins on the joined timeline; a duration not above 0 counts as 0.
[[nodiscard]] std::vector<double> starts(const std::vector<double>& durations);
/// The starts after the first, rounded to hundredths.
[[nodiscard]] std::vector<double> pauses(const std::vector<double>& starts);
/// The time spent in pauses so far, never below 0.
[[nodiscard]] double shift(double stretchStart, double zeroHost, double before);

/// The meta.json keys of a pause, and of a join.
[[nodiscard]] QJsonObject pausedMeta(std::optional<double> zeroHost, double duration, const QString& endedAt);
[[nodiscard]] QJsonObject joinedMeta(const std::vector<double>& starts, double duration);

} // namespace tolva::TakePause
