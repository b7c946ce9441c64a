#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harvio::zoom {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Base64 of RFC 4648 section 4 (standard alphabet, "=" padding, no line
// breaks), of the bytes as given.
std::string base64_encode(std::string_view bytes);

// application/x-www-form-urlencoded serialisation as the WHATWG URL Standard
// defines it: ASCII letters, digits and "*-._" stand for themselves, a space
// becomes "+", every other byte "%XX" with upper-case hexadecimal digits.
// Pairs are joined by "&" in the order given.
std::string form_urlencode(const FormFields& fields);

// One name or value in that serialisation.
std::string form_urlencode_component(std::string_view text);

// application/x-www-form-urlencoded parsing as the WHATWG URL Standard
// defines it: pairs split at "&" (empty ones skipped), name and value at the
// first "=", "+" read as a space, percent escapes decoded, invalid UTF-8
// replaced with U+FFFD. Pairs in the order of the text.
FormFields form_urldecode(std::string_view text);

}  // namespace harvio::zoom
