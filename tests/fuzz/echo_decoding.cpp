/*
 * Decodes a text in the ways a server may echo it, recording which bytes of the result begin a
 * piece of the input. The shared decoded loop asks an escape reader at each place. A recognized
 * escape becomes one piece holding its decoded bytes; anything else becomes a piece of one byte.
 * Builder marks each piece's first byte and closes with an end mark. holds then accepts a found
 * text only where it both starts and ends on piece boundaries, so a match never splits an escape.
 */
#include "echo_decoding.hpp"

#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace harvio::fuzz {

namespace {

// Numbers above this are refused as they are read, which also keeps the running value from
// overflowing UChar32.
constexpr UChar32 kLastCodePoint = 0x10FFFF;

// What an escape at some place writes, and how long it is.
struct Escape {
  std::string bytes;
  std::size_t length;
};
using EscapeAt = std::optional<Escape>;

// The buffer fits the longest UTF-8 form. Callers pass only code points of at most kLastCodePoint
// that are not surrogates, which the unchecked append requires.
std::string utf8(UChar32 c) {
  std::array<char, U8_MAX_LENGTH> bytes{};
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes.data(), length, c);
  return {bytes.data(), static_cast<std::size_t>(length)};
}

class Builder {
 public:
  // bytes must not be empty, since its size minus one would wrap. Every escape reader and the
  // one-byte fallback give at least one byte.
  void piece(std::string_view bytes) {
    decoded_.piece_starts.push_back(true);
    decoded_.piece_starts.insert(decoded_.piece_starts.end(), bytes.size() - 1, false);
    decoded_.bytes.append(bytes);
  }

  Decoded take() {
    // The closing true gives piece_starts one entry more than bytes, so holds can test the place
    // just past a match that ends the text.
    decoded_.piece_starts.push_back(true);
    return std::move(decoded_);
  }

 private:
  Decoded decoded_;
};

// A letter worth at least base is refused, so 'a' is no decimal digit; letters of either case read
// alike.
std::optional<unsigned> digit_value(char c, unsigned base) {
  unsigned value = 0;
  if (c >= '0' && c <= '9')
    value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f')
    value = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    value = static_cast<unsigned>(c - 'A' + 10);
  else
    return std::nullopt;
  if (value >= base)
    return std::nullopt;
  return value;
}

// The number that `digits` writes in `base`, when every one is a digit and
// it is at most kLastCodePoint.
std::optional<UChar32> number(std::string_view digits, unsigned base) {
  if (digits.empty())
    return std::nullopt;
  UChar32 value = 0;
  for (char c : digits) {
    const auto digit = digit_value(c, base);
    if (!digit)
      return std::nullopt;
    // This is checked after each digit. With base 16, value is at most 0x10FFFF before the
    // multiply, so it stays well inside UChar32.
    value = value * static_cast<UChar32>(base) + static_cast<UChar32>(*digit);
    if (value > kLastCodePoint)
      return std::nullopt;
  }
  return value;
}

bool is_lead_surrogate(UChar32 c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool is_trail_surrogate(UChar32 c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

std::optional<UChar32> u_escape_at(std::string_view text, std::size_t at) {
  // The length test comes first, so the indexing never runs past the end.
  if (text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u')
    return std::nullopt;
  return number(text.substr(at + 2, 4), 16);
}

char short_unescaped(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      // '\0' marks the absence of a short escape; no escape letter maps to it.
      return '\0';
  }
}

EscapeAt json_escape_at(std::string_view text, std::size_t at) {
  if (text.size() - at >= 2 && text[at] == '\\' && text[at + 1] != 'u') {
    const char c = short_unescaped(text[at + 1]);
    if (c != '\0')
      return Escape{std::string(1, c), 2};
  }
  const auto first = u_escape_at(text, at);
  if (!first || is_trail_surrogate(*first))
    return std::nullopt;
  if (!is_lead_surrogate(*first))
    return Escape{utf8(*first), 6};
  const auto second = u_escape_at(text, at + 6);
  if (!second || !is_trail_surrogate(*second))
    return std::nullopt;
  return Escape{utf8(U16_GET_SUPPLEMENTARY(*first, *second)), 12};
}

// The longest numeric reference read: "&#x10FFFF;".
constexpr std::size_t kLongestReference = 10;

EscapeAt html_reference_at(std::string_view text, std::size_t at) {
  constexpr std::array<std::pair<std::string_view, char>, 4> named = {
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}};
  // Ten bytes cover the longest reference that is accepted, so its ';' must fall inside this
  // window.
  const auto rest = text.substr(at, kLongestReference);
  for (const auto& [reference, c] : named) {
    if (rest.starts_with(reference))
      return Escape{std::string(1, c), reference.size()};
  }
  if (!rest.starts_with("&#"))
    return std::nullopt;
  // Only a lowercase 'x' starts a hex reference; "&#X41;" fails as a decimal reference because 'X'
  // is no digit.
  const bool hex = rest.size() > 2 && rest[2] == 'x';
  const std::size_t from = hex ? 3 : 2;
  const auto end = rest.find(';', from);
  if (end == std::string_view::npos)
    return std::nullopt;
  const auto digits = rest.substr(from, end - from);
  const auto c = number(digits, hex ? 16 : 10);
  // A leading zero, as in "&#065;", or a surrogate value is refused; a lone "0" is allowed.
  if (!c || (digits.size() > 1 && digits.front() == '0') || U_IS_SURROGATE(*c))
    return std::nullopt;
  // rest starts at at, so end + 1 is the length up to and including the ';'.
  return Escape{utf8(*c), end + 1};
}

template <class ReadEscape>
Decoded decoded(std::string_view text, ReadEscape escape_at) {
  Builder builder;
  for (std::size_t at = 0; at < text.size();) {
    if (const auto escape = escape_at(text, at)) {
      builder.piece(escape->bytes);
      at += escape->length;
    } else {
      builder.piece(text.substr(at++, 1));
    }
  }
  return builder.take();
}

}  // namespace

bool Decoded::holds(std::string_view text) const {
  // An empty text is refused, although it would match everywhere.
  if (text.empty())
    return false;
  // Every occurrence is tried, overlapping ones too, since the search moves on by one byte. For
  // example, html_unescaped("&#233;") gives é as two bytes whose second does not start a piece, so
  // a text matching that second byte alone is not held.
  for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
    if (piece_starts[at] && piece_starts[at + text.size()])
      return true;
  }
  return false;
}

Decoded as_written(std::string_view text) {
  // Every byte is its own piece, so any text found is held.
  return decoded(text, [](std::string_view, std::size_t) { return EscapeAt{}; });
}

Decoded percent_decoded(std::string_view text) {
  return decoded(text, [](std::string_view written, std::size_t at) -> EscapeAt {
    // '+' becomes a space here even outside a form, and a '%' without two hex digits after it
    // stays a one-byte piece.
    if (written[at] == '+')
      return Escape{" ", 1};
    if (written[at] != '%' || written.size() - at < 3)
      return std::nullopt;
    const auto byte = number(written.substr(at + 1, 2), 16);
    if (!byte)
      return std::nullopt;
    return Escape{std::string(1, static_cast<char>(*byte)), 3};
  });
}

Decoded json_unescaped(std::string_view text) {
  return decoded(text, json_escape_at);
}

Decoded solidus_unescaped(std::string_view text) {
  return decoded(text, [](std::string_view written, std::size_t at) -> EscapeAt {
    if (!written.substr(at).starts_with("\\/"))
      return std::nullopt;
    return Escape{"/", 2};
  });
}

Decoded html_unescaped(std::string_view text) {
  return decoded(text, html_reference_at);
}

}  // namespace harvio::fuzz
