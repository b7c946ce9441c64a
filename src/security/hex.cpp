/*
 * Converts bytes to lower-case hex and back, two digits per byte, high nibble first; for example
 * 0xA5 becomes "a5" and "A5" or "a5" decode to 0xA5.
 */
#include "security/crypto.hpp"
#include "support/ascii.hpp"

namespace harvio::security {

std::string encode_hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(lower_hex_digits[byte >> 4]);
    text.push_back(lower_hex_digits[byte & 0x0F]);
  }
  return text;
}

Result<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0)
    return fail("Invalid hex string length");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    // hex_value answers a negative number for a non-digit; one bad character fails the whole
    // decode and no partial bytes are returned.
    if (high < 0 || low < 0)
      return fail("Invalid hex character");
    bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
  }
  return bytes;
}

}  // namespace harvio::security
