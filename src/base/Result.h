#pragma once

#include <QString>
#include <tl/expected.hpp>

namespace tolva {

/// A failure inside one of our components: where it came from, a small code, and the text a person may see.
/// Errors of the capture files carry the domain "Tolva" and one of its codes.
struct Error {
    /// The codes of the domain "Tolva".
    enum class Tolva : int {
        plain = 0,              ///< only the message tells what went wrong
        noCaptureFolder = 13,   ///< no new capture folder could be made
        metaRefused = 14,       ///< meta.json is not an object, or not a held dictation's
        notADictationMeta = 15, ///< meta.json lost its dictation keys before the capture was finished
    };

    QString domain;
    int code = 0;
    QString message;

    [[nodiscard]] static Error tolva(Tolva code, QString message)
    {
        return {QStringLiteral("Tolva"), static_cast<int>(code), std::move(message)};
    }
    [[nodiscard]] static Error system(int errnum, const QString& what);
    [[nodiscard]] static Error plain(QString message) { return tolva(Tolva::plain, std::move(message)); }

    [[nodiscard]] bool is(QStringView inDomain, int withCode) const { return domain == inDomain && code == withCode; }
    [[nodiscard]] bool is(Tolva withCode) const { return is(u"Tolva", static_cast<int>(withCode)); }
};

/// The one printed form of an error: "domain code: message".
[[nodiscard]] inline QString describe(const Error& error)
{
    return QStringLiteral("%1 %2: %3").arg(error.domain).arg(error.code).arg(error.message);
}

/// A value, or the error that kept it from being made. `Result<void>` is the outcome of an operation that returns
/// nothing on success.
template <class T> using Result = tl::expected<T, Error>;

[[nodiscard]] inline tl::unexpected<Error> failure(Error error) { return tl::unexpected<Error>(std::move(error)); }

} // namespace tolva
