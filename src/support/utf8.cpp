/*
 * Checks, repairs and lower-cases UTF-8 text. next_invalid scans forward, skipping ASCII runs
 * eight bytes at a time and decoding the rest with ICU's U8_NEXT. utf8_error and to_utf8_lossy are
 * both built on it: the first reports only the first bad sequence, the second replaces each bad
 * sequence, resuming where the last one ended. unicode_lower converts the text through an ICU
 * UnicodeString.
 */
#include "support/utf8.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace harvio {

namespace {

struct InvalidSequence {
  std::int64_t start;
  std::int64_t length;
};

// The end of the run of ASCII bytes from `i`, eight bytes at a time.
std::int64_t skip_ascii(const std::uint8_t* s, std::int64_t i, std::int64_t length) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  for (std::uint64_t word = 0; i + 8 <= length; i += 8) {
    std::memcpy(&word, s + i, sizeof word);
    // A byte with its top bit set ends the word loop, and the byte loop below then stops exactly
    // at the first non-ASCII byte.
    if ((word & high_bits) != 0)
      break;
  }
  while (i < length && s[i] < 0x80)
    ++i;
  return i;
}

// Finds the next ill-formed subsequence at or after `from` (ICU takes the
// maximal subpart, as the Unicode standard recommends for replacement).
std::optional<InvalidSequence> next_invalid(std::string_view bytes, std::int64_t from) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = from;
  while ((i = skip_ascii(s, i, length)) < length) {
    const std::int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    // For an ill-formed sequence U8_NEXT yields a negative code point and has moved i past the
    // maximal subpart, so i - start is that part's length.
    if (c < 0)
      return InvalidSequence{start, i - start};
  }
  return std::nullopt;
}

bool is_lead_byte(std::uint8_t byte) {
  return byte >= 0xC2 && byte <= 0xF4;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  const auto bad = next_invalid(bytes, 0);
  if (!bad)
    return std::nullopt;
  // A bad sequence that reaches the end and starts with a lead byte counts as cut short.
  // "ab\xE2\x82" reports incomplete from index 2, while a stray 0x80 reports an invalid sequence
  // of 1 byte.
  const bool at_end = bad->start + bad->length == static_cast<std::int64_t>(bytes.size());
  const auto lead = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(bad->start)]);
  if (at_end && is_lead_byte(lead))
    return fmt::format("incomplete utf-8 byte sequence from index {}", bad->start);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", bad->length, bad->start);
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::int64_t done = 0;
  while (const auto bad = next_invalid(bytes, done)) {
    out.append(
        bytes.substr(static_cast<std::size_t>(done), static_cast<std::size_t>(bad->start - done)));
    out.append("\xEF\xBF\xBD");
    // Each maximal subpart becomes one U+FFFD: "\xE2\x82x" gives U+FFFD followed by "x".
    done = bad->start + bad->length;
  }
  out.append(bytes.substr(static_cast<std::size_t>(done)));
  return out;
}

std::string unicode_lower(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace harvio
