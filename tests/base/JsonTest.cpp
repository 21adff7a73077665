/*
 * Checks JSON in both directions: objects written in a pretty or a compact form, and text parsed
 * into objects whose members are read by type. Writing, parsing and typed reading report failure
 * as an empty result, so a test asserts the result before it dereferences it. Written bytes are
 * compared whole, which makes layout and escaping part of the contract.
 */
#include "base/Json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <limits>

using namespace tolva;

TEST(Json, PrettyFormSortsKeysAndEscapesSlashes)
{
    // The keys go in as b, a, c, d so that sorting shows. The filled array breaks over lines while
    // the empty object stays on one.
    const QJsonObject object{{"b", 1}, {"a", "x/y"}, {"c", QJsonArray{1.5, true}}, {"d", QJsonObject{}}};
    const auto bytes = Json::write(object, Json::Form::pretty);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray("{\n  \"a\" : \"x\\/y\",\n  \"b\" : 1,\n  \"c\" : [\n    1.5,\n    true\n  ],\n"
                                 "  \"d\" : {}\n}"));
}

TEST(Json, CompactFormHasNoWhitespace)
{
    const auto bytes = Json::write(QJsonObject{{"z", QJsonArray{}}, {"a", QJsonValue::Null}}, Json::Form::compact);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(R"({"a":null,"z":[]})"));
}

TEST(Json, NumbersAreShortestAndWholeNumbersHaveNoFraction)
{
    struct Case {
        double value;
        const char* text;
    };
    // Negative zero loses its sign, and an exponent has at least two digits, so 2.5e-7 becomes
    // 2.5e-07.
    for (const Case& c : {Case{3.0, "3"}, Case{-0.0, "0"}, Case{0.1, "0.1"}, Case{2.5e-7, "2.5e-07"},
                          Case{1741338902.0, "1741338902"}, Case{12.3456, "12.3456"}, Case{1e300, "1e+300"}})
        EXPECT_EQ(Json::formatNumber(c.value), QByteArray(c.text)) << c.text;
}

TEST(Json, ControlCharactersAreEscapedAndUnicodeIsKept)
{
    // The hex escape ends at the slash because a slash is no hex digit; a letter from a to f there
    // would become part of it.
    EXPECT_EQ(Json::quote(u"a\"b\\c\nd\te\x1b/é", Json::Slash::escaped),
              QByteArray("\"a\\\"b\\\\c\\nd\\te\\u001b\\/é\""));
}

TEST(Json, NonFiniteNumbersCannotBeWritten)
{
    EXPECT_FALSE(Json::write(QJsonObject{{"x", std::numeric_limits<double>::quiet_NaN()}}, Json::Form::pretty));
}

TEST(Json, ParsingRejectsGarbageAndNonObjects)
{
    EXPECT_FALSE(Json::parseObject("{\"a\": 1} trailing"));
    EXPECT_FALSE(Json::parseObject("[1, 2]"));
    EXPECT_FALSE(Json::parseObject(""));
    EXPECT_TRUE(Json::parse("42"));
    EXPECT_TRUE(Json::parseObject(" {\"a\": [1]} "));
}

TEST(Json, TypedReadingIsStrict)
{
    // The value of huge is 2^63, one more than int64_t holds. The int64_t maximum also rounds to
    // 2^63 as a double, so a range check with <= on doubles would let it through.
    const auto object = Json::parseObject(R"({"s": "x", "b": true, "n": 2.5, "i": 7, "big": 1e30, "neg": -1,
                                              "whole": 3.0, "huge": 9223372036854775808})");
    ASSERT_TRUE(object);
    EXPECT_EQ(Json::string(*object, QLatin1StringView("s")), QString("x"));
    EXPECT_EQ(Json::string(*object, QLatin1StringView("b")), std::nullopt);
    EXPECT_EQ(Json::boolean(*object, QLatin1StringView("n")), std::nullopt);
    EXPECT_EQ(Json::integer<int>(*object, QLatin1StringView("n")), std::nullopt);
    EXPECT_EQ(Json::integer<int>(*object, QLatin1StringView("i")), 7);
    EXPECT_EQ(Json::integer<int>(*object, QLatin1StringView("whole")), 3);
    EXPECT_EQ(Json::integer<int>(*object, QLatin1StringView("big")), std::nullopt);
    EXPECT_EQ(Json::integer<unsigned>(*object, QLatin1StringView("neg")), std::nullopt);
    EXPECT_EQ(Json::integer<int64_t>(*object, QLatin1StringView("huge")), std::nullopt);
    EXPECT_EQ(Json::number(*object, QLatin1StringView("missing")), std::nullopt);
}
