/*
 * Tests the ASCII helpers: folding a single byte, comparing whole texts and prefixes without case,
 * lowering a whole text, and reading hex digits with the two digit tables.
 */
#include "support/ascii.hpp"

#include <gtest/gtest.h>

namespace harvio {
namespace {

TEST(AsciiFold, FoldsOnlyAsciiCapitals) {
  struct Case {
    char in;
    char out;
  };
  // '@' sits just before 'A' and '[' just after 'Z', and a byte above 0x7F stays as it is, so only
  // 'A' to 'Z' change.
  const Case cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['}, {'0', '0'}, {'\xC9', '\xC9'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ascii_lower(c.in), c.out) << c.in;
}

TEST(AsciiFold, ComparesWholeTextsWithoutCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  // Texts of different length never match. Byte pairs that differ only by 0x20 stay different when
  // they are not ASCII letters, such as '@' and '`' or the two high bytes.
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"CHUNKED", "chunked", true},
      {"", "", true},
      {"chunked", "chunke", false},
      {"chunked", "chunked ", false},
      {"\xC9t\xC9", "\xE9t\xE9", false},
      {"@", "`", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(LocaleFold, LowersAndComparesPrefixes) {
  EXPECT_EQ(lower_case("HTTPS://Host.Example/Path"), "https://host.example/path");
  EXPECT_EQ(lower_case(""), "");
  EXPECT_EQ(lower_case("already"), "already");
  struct Case {
    std::string_view text;
    std::string_view prefix;
    bool starts;
  };
  // A prefix longer than the text fails, and the empty prefix matches even the empty text.
  const Case cases[] = {
      {"HTTPS://a", "https:", true}, {"http:x", "HTTP:", true},   {"https:", "https:", true},
      {"http", "http:", false},      {"ftp://a", "http:", false}, {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(starts_with_ignoring_case(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

TEST(HexDigits, ReadsEitherCaseAndRefusesOtherBytes) {
  struct Case {
    char digit;
    int value;
  };
  // '/' and ':' sit on either side of the digits, and '@', 'G', '`' and 'g' on either side of the
  // letter ranges; each of them gives -1.
  const Case cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},
      {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {'\0', -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex_value(c.digit), c.value) << c.digit;
  for (int value = 0; value < 16; ++value) {
    EXPECT_EQ(hex_value(lower_hex_digits[value]), value);
    EXPECT_EQ(hex_value(upper_hex_digits[value]), value);
  }
  EXPECT_EQ(lower_hex_digits, "0123456789abcdef");
  EXPECT_EQ(upper_hex_digits, "0123456789ABCDEF");
}

}  // namespace
}  // namespace harvio
