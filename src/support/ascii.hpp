#pragma once

#include <string>
#include <string_view>

namespace harvio {

// Two case folds live here, and they differ: the ASCII
// fold touches only 'A' to 'Z' whatever the locale; the locale fold is the C
// library's tolower, which follows the locale GTK sets from the environment
// (a byte above 127, or 'I' in a Turkish locale, may fold otherwise).

// `c` with 'A' to 'Z' made small and every other byte kept.
char ascii_lower(char c);

// Whether `a` and `b` are the same text, ASCII letters compared without their
// case: the fold of header names and tokens.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, letters compared by the locale fold.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// `text` with every byte folded by the locale fold.
std::string lower_case(std::string_view text);

// The sixteen digits of hexadecimal, small and capital.
inline constexpr std::string_view lower_hex_digits = "0123456789abcdef";
inline constexpr std::string_view upper_hex_digits = "0123456789ABCDEF";

// The value of one hexadecimal digit of either case, or -1 for any other byte.
int hex_value(char c);

}  // namespace harvio
