/*
 * Checks settings_from_json, which builds a Settings from a parsed JSON value given either as an
 * object keyed by field name or as an array of ten values in field order. The read helper parses
 * text and hands the value on, and with derives each variant from the full object by replacing or
 * removing one key. Errors name the bad field and the JSON kind found, and the tests show the
 * order in which values are checked.
 */
#include <gtest/gtest.h>

#include "db/records.hpp"
#include "support/result_text.hpp"

namespace harvio::db {
namespace {

using test::error_of;

// Sets every field, with a negative retry count and sync_history_limit at the 32-bit maximum to
// cover the edges of the range.
constexpr std::string_view full =
    R"({"client_id":"id","client_secret":"sec","redirect_uri":"r","download_folder":"/d",)"
    R"("auto_sync_interval":"1h","parallel_downloads":3,"retry_attempts":-2,)"
    R"("file_naming_pattern":"{id}","theme":"dark","sync_history_limit":2147483647})";

const Settings full_settings{"id", "sec", "r", "/d", "1h", 3, -2, "{id}", "dark", 2147483647};

// If the text does not parse, the test fails here and settings_from_json is given null, which it
// refuses as a wrong kind.
Result<Settings> read(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return settings_from_json(value.value_or(nullptr));
}

// `full` with one key's value replaced, or the key removed when `value` is empty.
std::string with(const std::string& key, const std::string& value) {
  // value() assumes full parses, which the first test confirms.
  auto object = json::parse(full).value();
  if (value.empty())
    object.erase(key);
  else
    object[key] = json::parse(value).value();
  // The object is written back to text and then parsed again by read, so each case goes through
  // the parser.
  return json::write(object);
}

TEST(SettingsJson, ReadsAWholeObjectAndIgnoresOtherKeys) {
  EXPECT_EQ(read(full), full_settings);
  EXPECT_EQ(read(with("extra", R"({"x":[1,2]})")), full_settings);
  // Keys are matched by case, so "Theme" is just another ignored key and does not replace theme.
  EXPECT_EQ(read(with("Theme", R"(1)")), full_settings);
}

TEST(SettingsJson, AnArgumentNestedTooDeepIsRefusedWhileParsed) {
  // The record is the first level; an ignored key may hold 127 more.
  auto deep_extra = [](int depth) {
    auto text = std::string(full);
    // Dropping the closing brace lets the extra key be appended before the object is closed again.
    text.pop_back();
    return text + R"(,"extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The outer object is one level, so 127 nested arrays reach a total depth of 128 and are still
  // accepted.
  EXPECT_EQ(read(deep_extra(127)), full_settings);
  for (int depth : {128, 100000}) {
    // From a total depth of 129 up, json::parse itself fails, so settings_from_json is never
    // reached.
    auto parsed = json::parse(deep_extra(depth));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "recursion limit exceeded");
  }
}

TEST(SettingsJson, TakesTheCredentialsAsAbsentWhenMissingOrNull) {
  auto expected = full_settings;
  expected.client_id.reset();
  expected.client_secret.reset();
  // Both credentials may be missing or null, and each case reads back as an absent optional.
  auto missing = json::parse(full).value();
  missing.erase("client_id");
  missing.erase("client_secret");
  EXPECT_EQ(settings_from_json(missing), expected);
  missing["client_id"] = nullptr;
  missing["client_secret"] = nullptr;
  EXPECT_EQ(settings_from_json(missing), expected);
}

TEST(SettingsJson, KeepsTheLastValueOfARepeatedKey) {
  std::string text(full);
  // Inserting at position 1 puts a second "theme" ahead of the original, and the later "dark"
  // wins.
  text.insert(1, R"("theme":"light",)");
  EXPECT_EQ(read(text)->theme, "dark");
}

TEST(SettingsJson, RefusesValuesOfTheWrongKind) {
  struct Case {
    std::string key;
    std::string value;
    std::string error;
  };
  // An empty value removes the key, via with. 2147483648 and -2147483649 are each one past the
  // 32-bit range. 3.0 and 3e0 are refused although they are whole numbers, because a number
  // written as a float is never taken as an integer.
  const Case cases[] = {
      {"theme", "", "missing field `theme`"},
      {"redirect_uri", "", "missing field `redirect_uri`"},
      {"theme", "null", "invalid type: null, expected a string for `theme`"},
      {"theme", "7", "invalid type: integer, expected a string for `theme`"},
      {"client_id", "true", "invalid type: boolean, expected a string or null for `client_id`"},
      {"parallel_downloads", "2147483648",
       "invalid value: integer 2147483648, expected a 32-bit signed integer for "
       "`parallel_downloads`"},
      {"retry_attempts", "-2147483649",
       "invalid value: integer -2147483649, expected a 32-bit signed integer for "
       "`retry_attempts`"},
      {"parallel_downloads", "2.5",
       "invalid type: float, expected a 32-bit signed integer for `parallel_downloads`"},
      {"parallel_downloads", "3.0",
       "invalid type: float, expected a 32-bit signed integer for `parallel_downloads`"},
      {"parallel_downloads", "3e0",
       "invalid type: float, expected a 32-bit signed integer for `parallel_downloads`"},
      {"sync_history_limit", R"("12")",
       "invalid type: string, expected a 32-bit signed integer for `sync_history_limit`"},
      {"sync_history_limit", "null",
       "invalid type: null, expected a 32-bit signed integer for `sync_history_limit`"},
      {"sync_history_limit", "false",
       "invalid type: boolean, expected a 32-bit signed integer for `sync_history_limit`"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(read(with(c.key, c.value))), c.error) << c.key << " " << c.value;
}

TEST(SettingsJson, ReadsValuesInAscendingKeyOrderBeforeLookingForMissingFields) {
  // "theme" comes first in the text but last in key order; "redirect_uri"
  // is missing, which is looked at only after every value was read.
  const std::string text =
      R"({"theme":1,"auto_sync_interval":2,"download_folder":"/d","parallel_downloads":1,)"
      R"("retry_attempts":1,"file_naming_pattern":"p","sync_history_limit":1})";
  // Both theme and auto_sync_interval hold integers, but auto_sync_interval sorts first, so its
  // error is the one reported.
  EXPECT_EQ(error_of(read(text)),
            "invalid type: integer, expected a string for `auto_sync_interval`");
  auto object = json::parse(full).value();
  object.erase("redirect_uri");
  object["theme"] = 2;
  // A wrong value is reported before the missing redirect_uri, because missing fields are looked
  // at only after all values are read.
  EXPECT_EQ(error_of(settings_from_json(object)),
            "invalid type: integer, expected a string for `theme`");
  // Missing fields are named in the record's field order, not key order: redirect_uri is the first
  // required field, although auto_sync_interval sorts before it.
  EXPECT_EQ(error_of(read(R"({"parallel_downloads":1})")), "missing field `redirect_uri`");
}

TEST(SettingsJson, ReadsTheArrayFormOfExactlyTenValues) {
  // Positions follow the field order of Settings, and nulls are accepted in the two credential
  // positions.
  EXPECT_EQ(read(R"(["id","sec","r","/d","1h",3,-2,"{id}","dark",2147483647])"), full_settings);
  auto no_credentials = full_settings;
  no_credentials.client_id.reset();
  no_credentials.client_secret.reset();
  EXPECT_EQ(read(R"([null,null,"r","/d","1h",3,-2,"{id}","dark",2147483647])"), no_credentials);
  // Lengths 9 and 11 are both refused by count before any element is checked.
  EXPECT_EQ(error_of(read(R"([null,null,"r","/d","1h",3,-2,"{id}","dark"])")),
            "invalid length 9, expected an array of 10 values");
  EXPECT_EQ(error_of(read(R"([null,null,"r","/d","1h",3,-2,"{id}","dark",1,2])")),
            "invalid length 11, expected an array of 10 values");
  // An element's error still names the field for its position, here position 5,
  // parallel_downloads.
  EXPECT_EQ(error_of(read(R"([null,null,"r","/d","1h",3.5,-2,"{id}","dark",1])")),
            "invalid type: float, expected a 32-bit signed integer for `parallel_downloads`");
}

TEST(SettingsJson, RefusesOtherValues) {
  // The error text is built from json::kind_name, so each kind's word comes from the JSON library.
  for (const std::string text : {R"("x")", "3", "true", "null"}) {
    auto value = json::parse(text).value();
    EXPECT_EQ(error_of(settings_from_json(value)),
              "invalid type: " + std::string(json::kind_name(value)) +
                  ", expected a settings object or an array of 10 values");
  }
}

}  // namespace
}  // namespace harvio::db
