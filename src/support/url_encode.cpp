/*
 * Percent-encodes every byte outside the unreserved set, passing letters, digits and "-._~"
 * through.
 */
#include "support/url_encode.hpp"

#include "support/ascii.hpp"

namespace harvio {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string url_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
      continue;
    }
    out.push_back('%');
    // High nibble, then low nibble: byte 0xC3 gives "%C3", and a space (0x20) gives "%20".
    out.push_back(upper_hex_digits[c >> 4]);
    out.push_back(upper_hex_digits[c & 0x0F]);
  }
  return out;
}

}  // namespace harvio
