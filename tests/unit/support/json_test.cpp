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

// `depth` arrays, or objects under the key "k", one inside the other.
std::string nested(int depth, bool objects = false) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += objects ? R"({"k":)" : "[";
  text += "0";
  for (int i = 0; i < depth; ++i)
    text += objects ? "}" : "]";
  return text;
}

TEST(JsonDepth, BothReadersTakeMaxDepthAndRefuseOneMore) {
  using Reader = Result<Value> (*)(std::string_view);
  for (Reader reader : {&parse, &parse_strict}) {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(objects ? "objects" : "arrays");
      EXPECT_TRUE(reader(nested(max_depth, objects)).has_value());
      auto deeper = reader(nested(max_depth + 1, objects));
      ASSERT_FALSE(deeper.has_value());
      EXPECT_EQ(deeper.error(), "recursion limit exceeded");
    }
    // Arrays and objects count alike.
    EXPECT_EQ(reader("{\"a\":" + nested(max_depth) + "}").error(), too_deep);
  }
}

TEST(JsonDepth, AVeryDeepTextIsRefusedWithoutExhaustingTheStack) {
  // Deep enough to overflow the stack if any step recursed over the levels.
  const auto deep = "{\"skipped\":" + nested(100000) + ",\"after\":1}";
  EXPECT_EQ(parse(deep).error(), too_deep);
  EXPECT_EQ(parse_strict(deep).error(), too_deep);
}

}  // namespace
}  // namespace harvio::json
