#include "zoom/redaction.hpp"

#include <algorithm>

#include "zoom/redaction_spellings.hpp"
#include "zoom/spelling_finder.hpp"

namespace harvio::zoom {

namespace {

constexpr std::string_view mark = "[redacted]";
constexpr std::string_view cut_mark = "\xE2\x80\xA6";  // "…"

std::string redact_spellings(std::string_view text, const std::vector<Spelling>& spellings) {
  if (spellings.empty())
    return std::string(text);
  SpellingFinder finder(spellings);
  finder.scan(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t plain = at;
    while (plain < text.size() && !finder.begins_at(plain))
      ++plain;
    out += text.substr(at, plain - at);
    if (plain == text.size())
      break;
    const std::size_t longest = finder.longest_at(text, plain);
    out += longest == 0 ? text.substr(plain, 1) : mark;
    at = plain + std::max<std::size_t>(longest, 1);
  }
  return out;
}

// At most `limit` bytes of `text`, never cutting a UTF-8 character.
std::string_view first_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit)
    return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return text.substr(0, cut);
}

}  // namespace

std::string redact(std::string_view text, const Secrets& secrets) {
  return redact_spellings(text, spellings_of(secrets));
}

std::string quote_body(std::string_view body, const Secrets& secrets) {
  const auto spellings = spellings_of(secrets);
  // Before the redacted text passes the quoted bytes, it has shown at most
  // that many bytes as they are and one mark less than that many marks' worth,
  // each mark for at most the longest spelling; the spellings that begin
  // there lie within one more of those. So the bytes past `window` never
  // change the quote, and a long body costs no more than a short one.
  const std::size_t longest = longest_spelling_bytes(spellings);
  const std::size_t window = quoted_body_bytes + (quoted_body_bytes / mark.size() + 2) * longest;
  std::string redacted = redact_spellings(body.substr(0, window), spellings);
  if (body.size() <= window && redacted.size() <= quoted_body_bytes)
    return redacted;
  return std::string(first_bytes(redacted, quoted_body_bytes)) + std::string(cut_mark);
}

}  // namespace harvio::zoom
