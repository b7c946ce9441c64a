/*
 * Implements the two case folds declared alongside: one touches only ASCII letters, the other goes
 * through the C library's locale-dependent tolower. The comparisons and lowering are built on
 * those folds, next to a decoder for single hexadecimal digits.
 */
#include "support/ascii.hpp"

#include <algorithm>
#include <cctype>

namespace harvio {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// tolower does not accept.
char locale_lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return locale_lower(a) == locale_lower(b); });
}

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), locale_lower);
  return lowered;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace harvio
