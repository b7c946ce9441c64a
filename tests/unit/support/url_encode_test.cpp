/*
 * Tests url_encode: only letters, digits and -._~ stay as they are, and every other byte becomes %
 * followed by two uppercase hex digits.
 */
#include "support/url_encode.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace harvio {
namespace {

TEST(UrlEncode, KeepsUnreservedAndEscapesEveryOtherByte) {
  // Space becomes %20 rather than +, and NUL and high bytes are escaped too.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"http://localhost:57351/oauth/callback",
       "http%3A%2F%2Flocalhost%3A57351%2Foauth%2Fcallback"},
      {"a b+c&d=e?f#g%", "a%20b%2Bc%26d%3De%3Ff%23g%25"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string_view("\0\x7F\xFF", 3), "%00%7F%FF"},
  };
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(url_encode(text), encoded) << text;
}

}  // namespace
}  // namespace harvio
