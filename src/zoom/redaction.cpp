#include "zoom/redaction.hpp"

#include <fmt/format.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "zoom/form.hpp"

namespace harvio::zoom {

namespace {

// One way a piece of a secret may be written. With `any_case_hex`, the
// letters A to F match in either case: the hex digits of an escape.
struct Alternative {
  std::string text;
  bool any_case_hex = false;
};

// A piece of a secret (a byte, a character, a whole base64 form) and the ways
// it may be written.
using Unit = std::vector<Alternative>;

// A secret as the run of its pieces.
using Spelling = std::vector<Unit>;

char hex_lower(char c) {
  return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool written_at(std::string_view text, std::size_t at, const Alternative& way) {
  if (text.size() - at < way.text.size())
    return false;
  for (std::size_t i = 0; i < way.text.size(); ++i) {
    const char seen = text[at + i];
    const char wanted = way.text[i];
    if (way.any_case_hex ? hex_lower(seen) != hex_lower(wanted) : seen != wanted)
      return false;
  }
  return true;
}

// Every place in `text` where `unit`, begun at one of `starts`, ends.
std::vector<std::size_t> ends_of(std::string_view text, const std::vector<std::size_t>& starts,
                                 const Unit& unit) {
  std::vector<std::size_t> ends;
  for (auto start : starts) {
    for (const auto& way : unit) {
      if (written_at(text, start, way))
        ends.push_back(start + way.text.size());
    }
  }
  std::ranges::sort(ends);
  ends.erase(std::ranges::unique(ends).begin(), ends.end());
  return ends;
}

// The length of the longest spelling of the secret that starts at `at`, or
// zero. Every mix of the pieces' ways is tried, each reachable end once.
std::size_t longest_at(std::string_view text, std::size_t at, const Spelling& spelling) {
  // Most places begin no spelling: answer them without building anything.
  if (std::ranges::none_of(spelling.front(),
                           [&](const Alternative& way) { return written_at(text, at, way); }))
    return 0;
  std::vector<std::size_t> ends{at};
  for (const auto& unit : spelling) {
    ends = ends_of(text, ends, unit);
    if (ends.empty())
      return 0;
  }
  return ends.back() - at;
}

Spelling percent_spelling(std::string_view secret) {
  Spelling spelling;
  for (unsigned char c : secret) {
    Unit unit{{std::string(1, static_cast<char>(c))}, {fmt::format("%{:02X}", c), true}};
    if (c == ' ')
      unit.push_back({"+"});
    spelling.push_back(std::move(unit));
  }
  return spelling;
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
      return {};
  }
}

std::string json_u_escape(UChar32 c) {
  if (!U_IS_SUPPLEMENTARY(c))
    return fmt::format("\\u{:04X}", c);
  return fmt::format("\\u{:04X}\\u{:04X}", static_cast<unsigned>(U16_LEAD(c)),
                     static_cast<unsigned>(U16_TRAIL(c)));
}

Spelling json_spelling(std::string_view secret) {
  Spelling spelling;
  const auto length = static_cast<std::int32_t>(secret.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(secret.data(), at, length, c);
    Unit unit{{std::string(secret.substr(start, at - start))}};
    if (c >= 0) {
      unit.push_back({json_u_escape(c), true});
      if (auto escape = json_short_escape(c); !escape.empty())
        unit.push_back({std::move(escape)});
    }
    spelling.push_back(std::move(unit));
  }
  return spelling;
}

Spelling base64_spelling(std::string_view bytes) {
  auto padded = base64_encode(bytes);
  auto bare = padded.substr(0, padded.find_last_not_of('=') + 1);
  return {{{std::move(padded)}, {std::move(bare)}}};
}

std::vector<Spelling> spellings_of(const Secrets& secrets) {
  std::vector<Spelling> spellings;
  for (auto text : secrets.texts) {
    if (text.empty())
      continue;
    spellings.push_back(percent_spelling(text));
    spellings.push_back(json_spelling(text));
  }
  for (const auto& bytes : secrets.base64_of) {
    if (!bytes.empty())
      spellings.push_back(base64_spelling(bytes));
  }
  return spellings;
}

}  // namespace

std::string redact(std::string_view text, const Secrets& secrets) {
  const auto spellings = spellings_of(secrets);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t longest = 0;
    for (const auto& spelling : spellings)
      longest = std::max(longest, longest_at(text, at, spelling));
    if (longest == 0) {
      out += text[at++];
    } else {
      out += "[redacted]";
      at += longest;
    }
  }
  return out;
}

}  // namespace harvio::zoom
