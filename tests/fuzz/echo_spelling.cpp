/*
 * Writes a secret in one of four echo forms, with the variations a server might use, drawing every
 * variation from one Choices stream. Percent and base64 spellings work byte by byte, on the secret
 * or on its base64. JSON and HTML spellings go character by character through per_character: for
 * each character a list of valid writings is built and Choices picks one. How many draws are made,
 * and from how many options, depends on the secret's content, so a seed repeats a spelling only
 * for the same secret and way.
 */
#include "echo_spelling.hpp"

#include <fmt/format.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <vector>

#include "zoom/form.hpp"

namespace harvio::fuzz {

namespace {

std::string percent_byte(unsigned char byte, Choices& choices) {
  // A space has four ways and any other byte three: as it is, %XX in upper case, %XX in lower
  // case, and '+' for a space.
  switch (choices.next(byte == ' ' ? 4 : 3)) {
    case 0:
      return std::string(1, static_cast<char>(byte));
    case 1:
      return fmt::format("%{:02X}", byte);
    case 2:
      return fmt::format("%{:02x}", byte);
    default:
      return "+";
  }
}

std::string json_short_escape(UChar32 c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '/':
      return "\\/";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      // An empty result means there is no short form, and json_character then offers only the
      // other ways.
      return {};
  }
}

std::string u_escape(UChar32 c, bool upper) {
  auto one = [upper](unsigned unit) {
    return upper ? fmt::format("\\u{:04X}", unit) : fmt::format("\\u{:04x}", unit);
  };
  if (!U_IS_SUPPLEMENTARY(c))
    return one(static_cast<unsigned>(c));
  return one(U16_LEAD(c)) + one(U16_TRAIL(c));
}

std::string html_named(UChar32 c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return {};
  }
}

std::string json_character(UChar32 c, std::string_view as_is, Choices& choices) {
  // The character as written is always one of the choices, so a secret can come out unchanged.
  std::vector<std::string> ways{std::string(as_is), u_escape(c, true), u_escape(c, false)};
  if (auto escape = json_short_escape(c); !escape.empty())
    ways.push_back(std::move(escape));
  return ways[choices.next(static_cast<unsigned>(ways.size()))];
}

std::string html_character(UChar32 c, std::string_view as_is, Choices& choices) {
  // Decimal and both hex cases are always offered. The hex marker is a lowercase 'x', matching
  // html_unescaped, which reads no other.
  std::vector<std::string> ways{std::string(as_is), fmt::format("&#{};", c),
                                fmt::format("&#x{:x};", c), fmt::format("&#x{:X};", c)};
  if (auto named = html_named(c); !named.empty())
    ways.push_back(std::move(named));
  return ways[choices.next(static_cast<unsigned>(ways.size()))];
}

// Each character of `secret` written by `write`; a byte that begins no
// character stays as it is.
template <class Write>
std::string per_character(std::string_view secret, Write write) {
  std::string out;
  const auto length = static_cast<std::int32_t>(secret.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // U8_NEXT moves at past the character, or past an ill-formed sequence with c negative, so
    // as_is is exactly the bytes consumed.
    U8_NEXT(secret.data(), at, length, c);
    const auto as_is =
        secret.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    out += c < 0 ? std::string(as_is) : write(c, as_is);
  }
  return out;
}

std::string base64_spelled(std::string_view secret, Choices& choices) {
  auto text = zoom::base64_encode(secret);
  // Half the time the '=' padding is stripped. For an empty secret, find_last_not_of gives npos,
  // npos + 1 wraps to 0, and the empty text stays empty.
  if (choices.next(2) == 0)
    text.erase(text.find_last_not_of('=') + 1);
  std::string out;
  for (char c : text)
    out += c == '/' && choices.next(2) == 0 ? "\\/" : std::string(1, c);
  return out;
}

}  // namespace

std::string spelled(std::string_view secret, Echo way, Choices& choices) {
  switch (way) {
    case Echo::percent: {
      std::string out;
      for (unsigned char byte : secret)
        out += percent_byte(byte, choices);
      return out;
    }
    case Echo::json:
      return per_character(secret, [&](UChar32 c, std::string_view as_is) {
        return json_character(c, as_is, choices);
      });
    case Echo::html:
      return per_character(secret, [&](UChar32 c, std::string_view as_is) {
        return html_character(c, as_is, choices);
      });
    case Echo::base64:
      return base64_spelled(secret, choices);
  }
  // Reached only for a value outside the enumerators, and then the secret is returned as written.
  return std::string(secret);
}

}  // namespace harvio::fuzz
