#pragma once

#include "base/Paths.h"
#include "base/Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

namespace tolva::Json {

/// How a JSON value is written out.
enum class Form {
    /// Indented, keys sorted, "/" escaped: the form of meta.json, transcript.json and the other capture records.
    pretty,
    /// One line, keys sorted, "/" escaped: small files that only programs read.
    compact,
};

/// Numbers that are whole and exactly representable are written without a fraction; others in the shortest
/// text that reads back to the same double. Neither depends on the locale. Non-finite numbers cannot be written.
[[nodiscard]] Result<QByteArray> write(const QJsonValue& value, Form form);
[[nodiscard]] Result<QByteArray> write(const QJsonObject& object, Form form);

/// Parses `bytes`; any error, trailing garbage included, is a failure.
[[nodiscard]] Result<QJsonValue> parse(QByteArrayView bytes);
/// Parses `bytes` and requires an object at the top.
[[nodiscard]] Result<QJsonObject> parseObject(QByteArrayView bytes);
/// Reads the file at `path` and parses it as an object.
[[nodiscard]] Result<QJsonObject> readObject(const Path& path);

// Strict typed reading: each gives nothing unless the value has exactly that type and fits.

[[nodiscard]] std::optional<QString> string(const QJsonValue& value);
[[nodiscard]] std::optional<bool> boolean(const QJsonValue& value);
/// A finite number.
[[nodiscard]] std::optional<double> number(const QJsonValue& value);
/// A whole number within `T`'s range; 3.0 reads as 3, 3.5 does not read.
template <class T> [[nodiscard]] std::optional<T> integer(const QJsonValue& value)
{
    const auto x = number(value);
    if (!x || std::trunc(*x) != *x)
        return std::nullopt;
    // Compare in long double, where the bounds of 64-bit types are exact.
    const long double wide = *x;
    if (wide < static_cast<long double>(std::numeric_limits<T>::min()) ||
        wide > static_cast<long double>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(wide);
}

[[nodiscard]] inline std::optional<QString> string(const QJsonObject& o, QLatin1StringView key)
{
    return string(o.value(key));
}
[[nodiscard]] inline std::optional<bool> boolean(const QJsonObject& o, QLatin1StringView key)
{
    return boolean(o.value(key));
}
[[nodiscard]] inline std::optional<double> number(const QJsonObject& o, QLatin1StringView key)
{
    return number(o.value(key));
}
template <class T> [[nodiscard]] std::optional<T> integer(const QJsonObject& o, QLatin1StringView key)
{
    return integer<T>(o.value(key));
}

/// Quotes `text` as a JSON string: `"`, `\` and control characters escaped, "/" escaped only when asked.
enum class Slash { plain, escaped };
[[nodiscard]] QByteArray quote(QStringView text, Slash slash);

/// The shortest decimal text that reads back to `x`, or a whole number without a fraction; C locale always.
[[nodiscard]] QByteArray formatNumber(double x);

} // namespace tolva::Json
