/*
 * Pins the hex codec used for sealed values and keys: lower-case output, either case on input, and
 * one error text for each kind of bad input.
 */
#include <gtest/gtest.h>

#include "security/crypto.hpp"
#include "support/result_text.hpp"

namespace harvio::security {
namespace {

using test::error_of;

TEST(Hex, EncodesLowerCaseHighNibbleFirst) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(encode_hex(bytes), "000fa5ff");
  EXPECT_EQ(encode_hex({}), "");
}

TEST(Hex, DecodesEitherCase) {
  EXPECT_EQ(decode_hex("000fA5fF"), (std::vector<std::uint8_t>{0x00, 0x0f, 0xa5, 0xff}));
  EXPECT_EQ(decode_hex(""), std::vector<std::uint8_t>{});
}

TEST(Hex, RefusesOddLengthsAndPairsThatAreNotTwoDigits) {
  struct Case {
    std::string text;
    std::string error;
  };
  // An odd length is refused before any digit is looked at, so "zzz" reports its length; after
  // that each pair must be two hex digits, so signs, spaces and bytes beyond ASCII are refused.
  const Case cases[] = {
      {"abc", "Invalid hex string length"}, {"zzz", "Invalid hex string length"},
      {"0g", "Invalid hex character"},      {"+1", "Invalid hex character"},
      {"0 ", "Invalid hex character"},      {"00\xc3\xa9", "Invalid hex character"},
      {"-0", "Invalid hex character"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(decode_hex(c.text)), c.error) << c.text;
}

}  // namespace
}  // namespace harvio::security
