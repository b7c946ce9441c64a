/*
 * Encodes and decodes application/x-www-form-urlencoded text, and encodes base64. form_urlencode
 * and form_urlencode_component both escape every byte through append_encoded, so names and values
 * are treated alike. form_urldecode splits the pairs and passes each name and value through
 * decode_component. base64_encode stands apart, and no function keeps state.
 */
#include "zoom/form.hpp"

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace harvio::zoom {

namespace {

bool stands_for_itself(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

void append_encoded(std::string& out, std::string_view text) {
  // Iterating as unsigned char keeps bytes above 127 non-negative, so c >> 4 and c & 15 always
  // index the digit table with 0 to 15; byte 0xE2, for example, becomes "%E2".
  for (unsigned char c : text) {
    if (stands_for_itself(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += upper_hex_digits[c >> 4];
      out += upper_hex_digits[c & 15];
    }
  }
}

std::string decode_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A "%" is decoded only when two hex digits follow it, which a non-negative hex_value marks;
    // "%zz", or "%4" at the end, is kept as literal text by the last branch.
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  // Escapes can produce any bytes, so UTF-8 is repaired only after all of them are decoded; a
  // character split across escapes, such as "%C3%A9", survives whole.
  return to_utf8_lossy(bytes);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += alphabet[group >> 6 & 63];
    out += alphabet[group & 63];
  }
  if (auto rest = bytes.size() - i; rest > 0) {
    // With one or two bytes left, the missing bytes count as zero and each one turns an output
    // character into "="; the single byte "M" gives "TQ==".
    unsigned group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0u);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += rest == 2 ? alphabet[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string form_urlencode(const FormFields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty())
      out += '&';
    append_encoded(out, name);
    out += '=';
    append_encoded(out, value);
  }
  return out;
}

std::string form_urlencode_component(std::string_view text) {
  std::string out;
  append_encoded(out, text);
  return out;
}

FormFields form_urldecode(std::string_view text) {
  FormFields fields;
  while (!text.empty()) {
    auto amp = text.find('&');
    auto pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty())
      continue;
    auto eq = pair.find('=');
    auto name = pair.substr(0, eq);
    // A pair without "=" gives its whole text as the name and an empty value.
    auto value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    fields.emplace_back(decode_component(name), decode_component(value));
  }
  return fields;
}

}  // namespace harvio::zoom
