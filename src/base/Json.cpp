/*
 * Turns QJsonValue trees into bytes and bytes back into values. Writing starts at depth 0 and
 * recurses: one function switches on the value's type and hands containers to the object and array
 * writers, which call it again for each member. They all append to the same buffer, and the first
 * failure ends the whole write. Reading is layered: the file reader passes its bytes to the object
 * parser, which relies on the general parser and then checks the type.
 */
#include "base/Json.h"

#include "base/Files.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tolva::Json {
namespace {

// Below this magnitude every whole number has a double of its own, so its digits can be printed as
// an integer.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53

// Declared ahead because the container writers and this function call each other.
Result<void> writeValue(QByteArray& out, const QJsonValue& value, Form form, int depth);

// Depth counts nesting levels, two spaces each: depth 2 gives a line break and four spaces. The
// compact form adds nothing, so callers need no test of their own.
void newline(QByteArray& out, Form form, int depth)
{
    if (form == Form::compact)
        return;
    out += '\n';
    out += QByteArray(2 * depth, ' ');
}

Result<void> writeObject(QByteArray& out, const QJsonObject& object, Form form, int depth)
{
    // Returning before any newline keeps an empty object as {} on one line, in the pretty form
    // too.
    if (object.isEmpty()) {
        out += "{}";
        return {};
    }
    QStringList keys = object.keys();
    // Sorted by UTF-16 code units, like the rest of our ordering of keys.
    std::sort(keys.begin(), keys.end());
    out += '{';
    bool first = true;
    for (const QString& key : keys) {
        if (!first)
            out += ',';
        first = false;
        newline(out, form, depth + 1);
        out += quote(key, Slash::escaped);
        out += form == Form::pretty ? " : " : ":";
        // A failed member stops the object with its text half written in `out`, so the buffer is
        // of use only after success.
        if (auto written = writeValue(out, object.value(key), form, depth + 1); !written)
            return written;
    }
    // The closing brace stands one level left of the members, and a pretty {"a":1} ends up on
    // three lines.
    newline(out, form, depth);
    out += '}';
    return {};
}

Result<void> writeArray(QByteArray& out, const QJsonArray& array, Form form, int depth)
{
    if (array.isEmpty()) {
        out += "[]";
        return {};
    }
    out += '[';
    bool first = true;
    for (const QJsonValue& element : array) {
        if (!first)
            out += ',';
        first = false;
        newline(out, form, depth + 1);
        if (auto written = writeValue(out, element, form, depth + 1); !written)
            return written;
    }
    newline(out, form, depth);
    out += ']';
    return {};
}

Result<void> writeValue(QByteArray& out, const QJsonValue& value, Form form, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // An undefined value is written as null rather than refused.
    case QJsonValue::Undefined: out += "null"; return {};
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; return {};
    case QJsonValue::Double: {
        const double x = value.toDouble();
        // JSON has no notation for NaN or infinity, so a single such number, however deep, fails
        // the whole write.
        if (!std::isfinite(x))
            return failure(Error::plain(QStringLiteral("a number that is not finite cannot be written as JSON")));
        out += formatNumber(x);
        return {};
    }
    case QJsonValue::String: out += quote(value.toString(), Slash::escaped); return {};
    case QJsonValue::Array: return writeArray(out, value.toArray(), form, depth);
    case QJsonValue::Object: return writeObject(out, value.toObject(), form, depth);
    }
    return {};
}

} // namespace

QByteArray formatNumber(double x)
{
    // Negative zero compares equal to zero, so it loses its sign here.
    if (x == 0)
        return "0";
    // The bound also keeps the cast to long long in range. 3.0 becomes 3, while 0.5 and 1e300 go
    // on to the shortest form. Callers must rule out non-finite numbers first, as writeValue does,
    // since to_chars would print them as words.
    if (std::fabs(x) < exactIntegerLimit && x == std::trunc(x)) {
        const auto whole = static_cast<long long>(x);
        return QByteArray::number(whole);
    }
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so it fits. to_chars writes no terminator, hence the length taken from result.ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return QByteArray(buffer, result.ptr - buffer);
}

QByteArray quote(QStringView text, Slash slash)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        // Where char is signed, the bytes of non-ASCII text are negative and would pass the test
        // for control characters below. As unsigned values they are 0x80 or more and are copied
        // unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += slash == Slash::escaped ? "\\/" : "/"; break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

Result<QByteArray> write(const QJsonValue& value, Form form)
{
    QByteArray out;
    // On failure only the error is passed on, and the partial text is dropped.
    if (auto written = writeValue(out, value, form, 0); !written)
        return failure(written.error());
    return out;
}

Result<QByteArray> write(const QJsonObject& object, Form form) { return write(QJsonValue(object), form); }

Result<QJsonValue> parse(QByteArrayView bytes)
{
    QJsonParseError error{};
    // QJsonDocument only takes a container at the top; wrap the text so that any value parses.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped += '[';
    wrapped += bytes;
    wrapped += ']';
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // The count catches input that is valid only inside the brackets: empty input gives an array
    // of none, and "1,2" gives an array of two. Both fail as "not one value".
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return failure(Error::plain(QStringLiteral("not JSON: ") + (error.error != QJsonParseError::NoError
                                                                        ? error.errorString()
                                                                        : QStringLiteral("not one value"))));
    return document.array().at(0);
}

Result<QJsonObject> parseObject(QByteArrayView bytes)
{
    auto value = parse(bytes);
    if (!value)
        return failure(value.error());
    if (!value->isObject())
        return failure(Error::plain(QStringLiteral("not a JSON object")));
    return value->toObject();
}

Result<QJsonObject> readObject(const Path& path)
{
    auto bytes = Files::read(path);
    if (!bytes)
        return failure(bytes.error());
    return parseObject(*bytes);
}

std::optional<QString> string(const QJsonValue& value)
{
    // toString gives a null string for other types, so without this test a number would look like
    // empty text.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QJsonValue& value)
{
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> number(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double x = value.toDouble();
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

} // namespace tolva::Json
