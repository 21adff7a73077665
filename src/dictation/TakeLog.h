#pragma once

#include "dictation/CaptureFlow.h"

#include <optional>

namespace tolva::TakeLog {

/// Every take leaves one-line records in the app log, with exactly one end line. The lines are versioned.
inline constexpr int version = 2;

enum class End { pasted, empty, copied, kept, sent, discarded, stray, failed, aborted };
inline constexpr std::array<End, 9> allEnds{End::pasted,    End::empty, End::copied, End::kept,   End::sent,
                                            End::discarded, End::stray, End::failed, End::aborted};
[[nodiscard]] QString rawValue(End end);
[[nodiscard]] std::optional<End> endFromRawValue(QStringView raw);

[[nodiscard]] QString launch(int32_t pid);
[[nodiscard]] QString start(CaptureFlow::ID id, CaptureFlow::Source source);
[[nodiscard]] QString stop(CaptureFlow::ID id, CaptureFlow::Stop why, double seconds);
[[nodiscard]] QString route(CaptureFlow::ID id, bool paste, const std::optional<QString>& reason);
[[nodiscard]] QString pause(CaptureFlow::ID id, CaptureFlow::Pause why);
[[nodiscard]] QString pauseAgain(CaptureFlow::ID id);
[[nodiscard]] QString resume(CaptureFlow::ID id);
[[nodiscard]] QString barRefused(CaptureFlow::ID id, const QString& reason);
[[nodiscard]] QString end(CaptureFlow::ID id, End how);
/// A take's record read back from a line of the log, with its stamp or without: the take, and what the line
/// says of it ("start key", "end pasted").
struct Record {
    CaptureFlow::ID id;
    QString what;
    friend bool operator==(const Record&, const Record&) = default;
};
/// None when the line holds no take record.
[[nodiscard]] std::optional<Record> read(QStringView line);

/// Free text as one word of ASCII letters, digits, "-", "_" and "."; "unknown" when nothing is left.
[[nodiscard]] QString token(const QString& text);

} // namespace tolva::TakeLog
