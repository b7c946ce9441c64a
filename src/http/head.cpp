/*
 * Parses HTTP message heads line by line and reads the few header values the downloads rely on.
 * HeadReader::add strips the line end, joins folded continuation lines onto pending_, and hands
 * each completed field line to take_field once the next field or the empty line arrives. end()
 * then settles Content-Length against Transfer-Encoding and closes the head. The free functions
 * check status lines and parse decimals, Content-Range values and content types with the same
 * trimming and case-insensitive comparison.
 */
#include "http/head.hpp"

#include <algorithm>
#include <charconv>

#include "support/ascii.hpp"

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

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_digit);
}

// "1.1", "1.0", "2", "3": a digit, or a digit, a full stop and a digit.
bool is_http_version(std::string_view text) {
  if (text.size() == 1)
    return is_digit(text[0]);
  return text.size() == 3 && is_digit(text[0]) && text[1] == '.' && is_digit(text[2]);
}

// Joins `value` to the list of a field named before (RFC 9110 §5.3).
void add_to_list(std::optional<std::string>& list, std::string_view value) {
  if (list)
    list->append(", ").append(value);
  else
    list.emplace(value);
}

// The last member of a comma-separated list, empty members ignored.
std::string_view last_member(std::string_view list) {
  // Trailing blanks and commas are cut first, so "gzip, chunked, " yields "chunked" rather than an
  // empty member; a list of only blanks and commas becomes empty.
  list = list.substr(0, list.find_last_not_of(" \t,") + 1);
  const auto comma = list.rfind(',');
  return trim(comma == std::string_view::npos ? list : list.substr(comma + 1));
}

// Removes "\n" and then "\r", so both CR LF and a bare LF go.
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n'))
    line.remove_suffix(1);
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return line;
}

// The text after a leading `prefix` written in any case; none without it.
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size() || !equal_ignoring_case(text.substr(0, prefix.size()), prefix))
    return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace

bool HeadReader::add(std::string_view line) {
  if (ended_)
    return false;
  line = without_line_end(line);
  // The empty line ends the head; the field still pending is taken by end().
  if (line.empty()) {
    end();
    return true;
  }
  if (is_blank(line.front())) {
    auto continued = trim(line);
    // A fold before any field line, or one of blanks only, is dropped; otherwise the pending line
    // loses its trailing blanks and gains one space and the trimmed continuation, so "A: x" then "
    // y" reads "A: x y".
    if (!pending_.empty() && !continued.empty()) {
      pending_.erase(pending_.find_last_not_of(" \t") + 1);
      pending_.append(" ").append(continued);
    }
    return false;
  }
  // The previous field is only known complete once a line that is not a fold arrives, so it is
  // taken here before this line becomes pending.
  take_field(pending_);
  pending_.assign(line);
  return false;
}

void HeadReader::end() {
  take_field(pending_);
  // A Transfer-Encoding frames the body, whatever length is named beside it.
  if (!coding_list_ && length_list_)
    fields_.content_length = decimal(*length_list_);
  // Only the last coding counts: "chunked, gzip" is not chunked, "gzip, chunked" is.
  fields_.chunked = coding_list_ && equal_ignoring_case(last_member(*coding_list_), "chunked");
  ended_ = true;
}

void HeadReader::take_field(std::string_view line) {
  // A line without a colon carries no field and is dropped; this covers the empty pending_ before
  // the first field line.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos)
    return;
  const auto name = line.substr(0, colon);
  // Only the value is trimmed; a name with blanks before the colon matches none of the fields.
  const auto value = trim(line.substr(colon + 1));
  if (equal_ignoring_case(name, "Content-Type"))
    fields_.content_type = std::string(value);
  else if (equal_ignoring_case(name, "Content-Length"))
    add_to_list(length_list_, value);
  else if (equal_ignoring_case(name, "Content-Range"))
    fields_.content_range = std::string(value);
  else if (equal_ignoring_case(name, "Location"))
    fields_.location = std::string(value);
  else if (equal_ignoring_case(name, "Transfer-Encoding"))
    add_to_list(coding_list_, value);
}

bool is_status_line(std::string_view line) {
  auto after_name = after_prefix(without_line_end(line), "HTTP/");
  if (!after_name)
    return false;
  line = *after_name;
  const auto space = line.find(' ');
  if (space == std::string_view::npos || !is_http_version(line.substr(0, space)))
    return false;
  const auto rest = line.substr(space + 1);
  // After the three digits either the line ends or a space begins the phrase, so "HTTP/1.1 2000"
  // and "HTTP/1.1 20" are refused.
  return rest.size() >= 3 && all_digits(rest.substr(0, 3)) && (rest.size() == 3 || rest[3] == ' ');
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  // from_chars stops at the first non-digit and reports overflow as an error; a leftover
  // character, an error or empty text all give none.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<ContentRange> parse_content_range(std::string_view text) {
  auto after_unit = after_prefix(text, "bytes ");
  if (!after_unit)
    return std::nullopt;
  const auto value = *after_unit;
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  // A missing dash or slash, or a slash before the dash, is not the form.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  auto first = decimal(value.substr(0, dash));
  // For "bytes 0-99/200" first is 0, last is 99 and complete is 200.
  auto last = decimal(value.substr(dash + 1, slash - dash - 1));
  auto complete_text = value.substr(slash + 1);
  auto complete = complete_text == "*" ? std::nullopt : decimal(complete_text);
  // "*" leaves complete empty, while any other complete text must be a number; a last before first
  // is refused.
  if (!first || !last || *last < *first || (complete_text != "*" && !complete))
    return std::nullopt;
  // last is a zero-based offset, so it must lie below the complete length: "bytes 0-200/200" is
  // refused, "bytes 0-199/200" accepted.
  if (complete && *last >= *complete)
    return std::nullopt;
  return ContentRange{*first, *last, complete};
}

std::optional<std::uint64_t> unsatisfied_range_length(std::string_view text) {
  auto length = after_prefix(text, "bytes */");
  if (!length)
    return std::nullopt;
  return decimal(*length);
}

bool is_web_page(std::string_view content_type) {
  // Parameters after ";" are cut and the media type trimmed, so "TEXT/HTML ; charset=utf-8" counts
  // as a page.
  return equal_ignoring_case(trim(content_type.substr(0, content_type.find(';'))), "text/html");
}

}  // namespace harvio::http
