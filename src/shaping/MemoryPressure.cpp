/*
 * Turns the kernel's ten-second memory stall averages into a level: `read` fetches the text, and
 * `parse` holds its "full" figure, then its "some" figure, against the two thresholds.
 */
#include "shaping/MemoryPressure.h"

#include "base/Files.h"

#include <QList>

namespace tolva {
namespace {

constexpr double warningShare = 10.0;
constexpr double criticalShare = 5.0;

/// The "avg10" figure of the line that starts with `kind` ("some" or "full").
std::optional<double> average(const QByteArray& text, QByteArrayView kind)
{
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(kind))
            continue;
        for (const QByteArray& field : line.split(' ')) {
            if (!field.startsWith("avg10="))
                continue;
            bool ok = false;
            const double value = field.mid(6).toDouble(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

} // namespace

MemoryPressure::Level MemoryPressure::parse(const QByteArray& text)
{
    // Critical is tested first, because both limits can be passed at once: full 6 with some 12 is
    // critical, not a warning. A missing or unreadable figure counts as 0.
    if (average(text, "full").value_or(0) >= criticalShare)
        return Level::critical;
    if (average(text, "some").value_or(0) >= warningShare)
        return Level::warning;
    return Level::calm;
}

MemoryPressure::Level MemoryPressure::read(const Path& file)
{
    auto text = Files::read(file, 4096);
    return text ? parse(*text) : Level::calm;
}

} // namespace tolva
