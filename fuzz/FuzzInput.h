#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tolva::fuzz {

/// The fuzzer's bytes, unchanged.
inline QByteArrayView bytes(const uint8_t* data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

/// The bytes cut into at most `count` parts at each line "--8<--", so that one input can fill several files of
/// a folder. Parts beyond the last cut are empty.
inline QList<QByteArray> parts(QByteArrayView input, int count)
{
    QList<QByteArray> out;
    const QByteArrayView cut("\n--8<--\n");
    while (out.size() < count - 1) {
        const qsizetype at = input.indexOf(cut);
        if (at < 0)
            break;
        out << input.first(at).toByteArray();
        input = input.sliced(at + cut.size());
    }
    out << input.toByteArray();
    while (out.size() < count)
        out << QByteArray();
    return out;
}

/// Stops the run with a message when a property of the code does not hold; the fuzzer keeps the input.
inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

/// A reader and its writer agree when whatever the reader takes writes out, and what was written reads back and
/// writes again to the same bytes. `write` gives nothing when it refuses the value, which breaks the property too.
template <class Read, class Write> void checkRoundTrip(QByteArrayView input, Read read, Write write, const char* what)
{
    const auto value = read(input);
    if (!value)
        return;
    const std::optional<QByteArray> written = write(*value);
    check(written.has_value(), what);
    const auto again = read(*written);
    check(again && write(*again) == written, what);
}

} // namespace tolva::fuzz
