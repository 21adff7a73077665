/*
 * Writes a JSON value tree as indented text, keeping object keys in the order they are held.
 * render visits the variant and calls itself for the elements of arrays and objects, while quote
 * and number produce the text of strings and numbers. The result has no newline at its end.
 */
#include "records/OrderedJSON.h"

#include <QStringList>
#include <charconv>
#include <cmath>

namespace tolva::OrderedJSON {
namespace {

QString indent(int depth) { return QString(2 * depth, QLatin1Char(' ')); }

QString quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString number(double x)
{
    const double r = std::round(x); // halves away from zero
    // Equal only when x is whole. Below 1e15 the value fits a long long, so 3.0 gives "3".
    if (x == r && std::fabs(x) < 1e15)
        return QString::number(static_cast<long long>(r)); // a negative zero becomes 0
    // Three decimals, in the C locale whatever the process's locale is.
    char buffer[512];
    // The longest finite double takes 314 characters here: a sign, 309 digits, the point and three
    // decimals.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Drop trailing zeros, and the point when nothing follows it.
    if (text.contains(QLatin1Char('.'))) {
        // 2.5 goes from "2.500" to "2.5", and 0.0004 from "0.000" to "0". The point stops the
        // loop, so zeros of the whole part stay.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

bool shortNumbers(const Value::Array& array)
{
    // Up to four numbers share one line; a fifth, or one element of another type, puts each
    // element on its own line.
    if (array.size() > 4)
        return false;
    for (const Value& v : array) {
        if (!std::holds_alternative<double>(v.data))
            return false;
    }
    return true;
}

} // namespace

QString render(const Value& value, int depth)
{
    return std::visit(
        [depth](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Value::Null>) {
                return QStringLiteral("null");
            } else if constexpr (std::is_same_v<T, QString>) {
                return quote(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return number(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("true") : QStringLiteral("false");
            } else if constexpr (std::is_same_v<T, Value::Array>) {
                if (v.empty())
                    return QStringLiteral("[]");
                QStringList parts;
                if (shortNumbers(v)) {
                    for (const Value& element : v)
                        parts << render(element, 0);
                    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
                }
                // The opening bracket gets no indent, because the caller has already written the
                // key or indent before it; `depth` places the closing bracket, and the elements go
                // one level further in.
                for (const Value& element : v)
                    parts << indent(depth + 1) + render(element, depth + 1);
                return QStringLiteral("[\n") + parts.join(QStringLiteral(",\n")) + QLatin1Char('\n') + indent(depth) +
                       QLatin1Char(']');
            } else {
                // Only Object is left for this branch, so an alternative added to the variant
                // would land here too.
                if (v.empty())
                    return QStringLiteral("{}");
                QStringList parts;
                for (const Pair& pair : v)
                    parts << indent(depth + 1) + quote(pair.first) + QStringLiteral(": ") +
                                 render(pair.second, depth + 1);
                return QStringLiteral("{\n") + parts.join(QStringLiteral(",\n")) + QLatin1Char('\n') + indent(depth) +
                       QLatin1Char('}');
            }
        },
        value.data);
}

} // namespace tolva::OrderedJSON
