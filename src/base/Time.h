#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolva::Time {

/// "2025-03-07T09:15:02Z": UTC, whole seconds, the form of every date we write as text.
[[nodiscard]] QString iso8601(const QDateTime& time);
/// Reads the form above, also with fractional seconds or a numeric offset ("+01:00").
[[nodiscard]] std::optional<QDateTime> parseIso8601(QStringView text);

/// Local wall-clock text with digits only, whatever the locale: "yyyy-MM-dd HH:mm:ss" and the like.
/// Supports the fields yyyy, MM, dd, HH, mm, ss and literal characters.
[[nodiscard]] QString formatLocal(const QDateTime& time, QStringView pattern);
/// Parses `text` that must match `pattern` (fields as above) entirely and strictly, as local time.
[[nodiscard]] std::optional<QDateTime> parseLocal(QStringView text, QStringView pattern);

/// Seconds since 1970 as a date.
[[nodiscard]] QDateTime fromSeconds(double seconds);
[[nodiscard]] double toSeconds(const QDateTime& time);

} // namespace tolva::Time
