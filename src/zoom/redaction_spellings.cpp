/*
 * Builds the spellings that redact looks for in a text: each spelling is a run of units, each unit
 * the ways one byte or character of a secret may appear. spellings_of gives each nonempty entry of
 * texts a percent or form spelling, a JSON string spelling, an HTML reference spelling and base64
 * ones; each nonempty base64_of entry gets only the base64 ones. longest_spelling_bytes bounds the
 * bytes one spelling can cover, which quote_body uses to size the part of a body it reads.
 */
#include "zoom/redaction_spellings.hpp"

#include <fmt/format.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "zoom/form.hpp"

namespace harvio::zoom {

namespace {

// Works per byte, not per character; e.g. "a b" becomes {a, %61}, {space, %20, +}, {b, %62}, and
// the hex of each escape matches in either case.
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

// Empty for characters with no short escape, so add_json_escapes adds nothing more for them.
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

void add_json_escapes(Unit& unit, UChar32 c) {
  unit.push_back({json_u_escape(c), true});
  if (auto escape = json_short_escape(c); !escape.empty())
    unit.push_back({std::move(escape)});
}

std::string html_named_reference(UChar32 c) {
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

// "&#39;" is the decimal reference, which every character has.
void add_html_references(Unit& unit, UChar32 c) {
  // For "&" (38) the ways are "&#38;", "&#x26;", "&#X26;" and "&amp;"; only the hex ones match
  // digits in either case.
  unit.push_back({fmt::format("&#{};", c)});
  unit.push_back({fmt::format("&#x{:X};", c), true});
  unit.push_back({fmt::format("&#X{:X};", c), true});
  if (auto named = html_named_reference(c); !named.empty())
    unit.push_back({std::move(named)});
}

// Each character as it stands or in the ways `add_ways` gives; a byte that
// is no UTF-8 character only as it stands.
Spelling per_character(std::string_view secret,
                       const std::function<void(Unit&, UChar32)>& add_ways) {
  Spelling spelling;
  // ICU's macros take 32-bit indices.
  const auto length = static_cast<std::int32_t>(secret.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // U8_NEXT reads one character and moves `at` past it; for an ill-formed sequence it sets c
    // negative.
    U8_NEXT(secret.data(), at, length, c);
    Unit unit{{std::string(secret.substr(start, at - start))}};
    if (c >= 0)
      add_ways(unit, c);
    spelling.push_back(std::move(unit));
  }
  return spelling;
}

// A base64 text, with each "/" also as a JSON string may carry it.
Spelling base64_digits(std::string_view base64) {
  Spelling spelling;
  for (char digit : base64) {
    Unit unit{{std::string(1, digit)}};
    if (digit == '/')
      unit.push_back({"\\/"});
    spelling.push_back(std::move(unit));
  }
  return spelling;
}

void add_base64_spellings(std::vector<Spelling>& spellings, std::string_view bytes) {
  const auto padded = base64_encode(bytes);
  const auto bare = std::string_view(padded).substr(0, padded.find_last_not_of('=') + 1);
  spellings.push_back(base64_digits(padded));
  // A padded text ending in "=" gets a second spelling without its padding; one with none gets
  // just one spelling.
  if (bare.size() != padded.size())
    spellings.push_back(base64_digits(bare));
}

}  // namespace

std::vector<Spelling> spellings_of(const Secrets& secrets) {
  std::vector<Spelling> spellings;
  for (auto text : secrets.texts) {
    // Empty secrets are skipped, so no spelling has zero units.
    if (text.empty())
      continue;
    spellings.push_back(percent_spelling(text));
    spellings.push_back(per_character(text, add_json_escapes));
    spellings.push_back(per_character(text, add_html_references));
    add_base64_spellings(spellings, text);
  }
  for (const auto& bytes : secrets.base64_of) {
    if (!bytes.empty())
      add_base64_spellings(spellings, bytes);
  }
  return spellings;
}

std::size_t longest_spelling_bytes(const std::vector<Spelling>& spellings) {
  std::size_t longest = 0;
  for (const auto& spelling : spellings) {
    std::size_t bytes = 0;
    for (const auto& unit : spelling)
      bytes += std::ranges::max(unit, {}, [](const Alternative& way) {
                 return way.text.size();
               }).text.size();
    longest = std::max(longest, bytes);
  }
  return longest;
}

}  // namespace harvio::zoom
