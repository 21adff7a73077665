#pragma once

#include <QString>

#include <utility>
#include <variant>
#include <vector>

namespace tolva::OrderedJSON {

/// A JSON value whose objects keep their keys in the order given: the writer never sorts.
struct Value;
using Pair = std::pair<QString, Value>;

struct Value {
    struct Null {};
    using Array = std::vector<Value>;
    using Object = std::vector<Pair>;
    std::variant<Null, QString, double, bool, Array, Object> data;

    Value() = default;
    Value(const char* text) : data(QString::fromUtf8(text)) {}
    Value(QString text) : data(std::move(text)) {}
    Value(double number) : data(number) {}
    Value(int number) : data(static_cast<double>(number)) {}
    Value(long number) : data(static_cast<double>(number)) {}
    Value(long long number) : data(static_cast<double>(number)) {}
    Value(bool flag) : data(flag) {}
    Value(Array array) : data(std::move(array)) {}
    Value(Object object) : data(std::move(object)) {}
    [[nodiscard]] static Value null() { return Value(); }
};

/// The text of `value` written at nesting `depth`, two spaces an indent. Short arrays of numbers stay on their
/// key's line; numbers carry at most three decimals and whole numbers none; "/" and non-ASCII are not escaped.
[[nodiscard]] QString render(const Value& value, int depth = 0);

} // namespace tolva::OrderedJSON
