#include "support/http_head.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace harvio::http {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n'))
    line.remove_suffix(1);
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

// Answers true only for the line that ends the head; every line after that one is refused with
// false.
bool HeadReader::add(std::string_view line) {
  if (ended_)
    return false;
  line = without_line_end(line);
  if (line.empty()) {
    take_field(pending_);
    // When Transfer-Encoding is present, Content-Length is dropped, whichever of the two fields
    // came first.
    if (transfer_encoded_)
      fields_.content_length.reset();
    ended_ = true;
    return true;
  }
  // A line that starts with a blank continues the previous field: "X: a" followed by "  b" becomes
  // "X: a b". A continuation with no field before it is ignored.
  if (is_blank(line.front())) {
    auto continued = trim(line);
    if (!pending_.empty() && !continued.empty()) {
      pending_.erase(pending_.find_last_not_of(" \t") + 1);
      pending_.append(" ").append(continued);
    }
    return false;
  }
  take_field(pending_);
  pending_.assign(line);
  return false;
}

// A line without a colon is ignored. Names are compared without case, and a repeated field
// overwrites the earlier value.
void HeadReader::take_field(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos)
    return;
  const auto name = line.substr(0, colon);
  const auto value = trim(line.substr(colon + 1));
  if (equal_nocase(name, "Content-Type"))
    fields_.content_type = std::string(value);
  else if (equal_nocase(name, "Content-Length"))
    fields_.content_length = decimal(value);
  else if (equal_nocase(name, "Content-Range"))
    fields_.content_range = std::string(value);
  else if (equal_nocase(name, "Location"))
    fields_.location = std::string(value);
  else if (equal_nocase(name, "Transfer-Encoding"))
    transfer_encoded_ = true;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  constexpr std::string_view unit = "bytes ";
  if (!value.starts_with(unit))
    return std::nullopt;
  value.remove_prefix(unit.size());
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  auto first = decimal(value.substr(0, dash));
  auto last = decimal(value.substr(dash + 1, slash - dash - 1));
  auto complete_text = value.substr(slash + 1);
  auto complete = complete_text == "*" ? std::nullopt : decimal(complete_text);
  if (!first || !last || *last < *first || (complete_text != "*" && !complete))
    return std::nullopt;
  return ContentRange{*first, *last, complete};
}

std::optional<std::uint64_t> unsatisfied_range_length(std::string_view value) {
  constexpr std::string_view prefix = "bytes */";
  if (!value.starts_with(prefix))
    return std::nullopt;
  return decimal(value.substr(prefix.size()));
}

// Parameters after ';' are dropped before comparing, so "Text/HTML; charset=utf-8" counts as a web
// page.
bool is_web_page(std::string_view content_type) {
  return equal_nocase(trim(content_type.substr(0, content_type.find(';'))), "text/html");
}

}  // namespace harvio::http
