#include <gtest/gtest.h>

#include <string>

#include "support/json.hpp"

namespace harvio::json {
namespace {

using Reader = Result<Value> (*)(std::string_view);
constexpr Reader readers[] = {&parse, &parse_strict};

TEST(JsonLargeText, AnArrayOfAMillionEmptyObjects) {
  constexpr std::size_t count = 1'000'000;
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i)
    text += i == 0 ? "{}" : ",{}";
  text += "]";
  for (Reader reader : readers) {
    auto read = reader(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), count);
    EXPECT_EQ(read->back(), Value::object());
  }
}

TEST(JsonLargeText, AnObjectOfAQuarterMillionKeys) {
  constexpr int count = 250'000;
  std::string text = "{";
  for (int i = 0; i < count; ++i)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::string unique = text + "\"end\":0}";
  const std::string repeated = text + "\"k0\":-1}";
  for (Reader reader : readers) {
    auto read = reader(unique);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), count + 1u);
    EXPECT_EQ((*read)["k123456"], 123456);
  }
  EXPECT_EQ(parse_strict(repeated).error(), "duplicate field `k0`");
  EXPECT_EQ((*parse(repeated))["k0"], -1);
}

}  // namespace
}  // namespace harvio::json
