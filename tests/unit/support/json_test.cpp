#include "support/json.hpp"

#include <gtest/gtest.h>

namespace harvio::json {
namespace {

TEST(JsonWrite, UsesTheStandardEscapesAndKeepsKeyOrder) {
  Value v = Value::object();
  v["z"] = "a\"b\\c/d\b\f\n\r\t\x01\x1f é";
  v["a"] = -5;
  v["n"] = nullptr;
  EXPECT_EQ(write(v), R"({"z":"a\"b\\c/d\b\f\n\r\t\u0001\u001f é","a":-5,"n":null})");
}

TEST(JsonParseStrict, RefusesARepeatedKeyAtAnyDepth) {
  EXPECT_TRUE(parse_strict(R"({"a":1,"b":{"a":2}})").has_value());
  EXPECT_FALSE(parse_strict(R"({"a":1,"a":2})").has_value());
  EXPECT_FALSE(parse_strict(R"({"x":[{"k":1,"k":1}]})").has_value());
}

TEST(JsonParse, KeepsTheLastValueOfARepeatedKey) {
  auto v = parse(R"({"a":1,"a":2})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["a"], 2);
}

TEST(JsonParse, TakesExactlyOneValue) {
  EXPECT_TRUE(parse("  [1] \n").has_value());
  EXPECT_FALSE(parse("[1] [2]").has_value());
  EXPECT_FALSE(parse_strict("{} x").has_value());
  EXPECT_FALSE(parse("").has_value());
}

}  // namespace
}  // namespace harvio::json
