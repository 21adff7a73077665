#pragma once

#include <QString>
#include <tl/expected.hpp>

namespace tolva {

/// A failure inside one of our components: where it came from, a small code, and the text a person may see.
/// Errors of the capture files carry the domain "Tolva" and the codes those files give them.
struct Error {
    QString domain;
    int code = 0;
    QString message;

    [[nodiscard]] static Error tolva(int code, QString message)
    {
        return {QStringLiteral("Tolva"), code, std::move(message)};
    }
    [[nodiscard]] static Error system(int errnum, const QString& what);
    [[nodiscard]] static Error plain(QString message) { return {QStringLiteral("Tolva"), 0, std::move(message)}; }
};

/// A value, or the error that kept it from being made. `Result<void>` is the outcome of an operation that returns
/// nothing on success.
template <class T> using Result = tl::expected<T, Error>;

[[nodiscard]] inline tl::unexpected<Error> failure(Error error) { return tl::unexpected<Error>(std::move(error)); }

} // namespace tolva
