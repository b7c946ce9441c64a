/*
 * Feeds very large JSON texts to both tree readers, parse and parse_strict: an array of a million
 * elements, an object of a quarter million keys, and keys built to share one std::hash value. Each
 * case checks the size and one sample value. It then checks that parse_strict refuses a repeated
 * key and names it, while parse keeps the repeated key with its last value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_set>

#include "support/colliding_keys.hpp"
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
  // The repeat of k0 comes last, so parse_strict names k0, and parse leaves k0 at -1 with the size
  // at the number of distinct keys.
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

// Keys with one and the same std::hash value, the way an attacker makes
// them; their timing is bench/json's, this is what the readers answer.
TEST(JsonLargeText, KeysChosenToShareAHashAreStillToldApart) {
  constexpr std::size_t count = 20'000;
  const auto keys = testing::colliding_keys(count, 0x5eed);
  std::unordered_set<std::size_t> hashes;
  std::set<std::string> distinct;
  for (const auto& key : keys) {
    hashes.insert(std::hash<std::string>{}(key));
    distinct.insert(key);
  }
  // Guards the setup: every key hashes alike, yet all 20000 texts differ, so the readers must tell
  // the keys apart by their text.
  ASSERT_EQ(hashes.size(), 1u);
  ASSERT_EQ(distinct.size(), count);

  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i)
    text += testing::json_string(keys[i]) + ":" + std::to_string(i) + ",";
  const std::string unique = text + R"("end":0})";
  const std::string repeated = text + testing::json_string(keys[count / 2]) + ":-1}";
  for (Reader reader : readers) {
    auto read = reader(unique);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->size(), count + 1);
    EXPECT_EQ((*read)[keys[count - 1]], count - 1);
  }
  EXPECT_EQ(parse_strict(repeated).error(), "duplicate field `" + keys[count / 2] + "`");
  auto kept = parse(repeated);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  // The repeat replaces the middle key and there is no "end" member, so the size is count, not
  // count + 1.
  ASSERT_EQ(kept->size(), count);
  EXPECT_EQ((*kept)[keys[count / 2]], -1);
}

}  // namespace
}  // namespace harvio::json
