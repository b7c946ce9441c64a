#include "zoom/oauth_framing.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace harvio::zoom {

namespace {

bool same_ascii_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value of the first header line named `name` in `head` (request line
// and header lines, up to and without the empty line).
std::optional<std::string_view> header_value(std::string_view head, std::string_view name) {
  std::size_t start = head.find('\n');
  while (start != std::string_view::npos && start + 1 < head.size()) {
    ++start;
    const std::size_t end = head.find('\n', start);
    std::string_view line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      const auto colon = line.find(':');
      if (colon != std::string_view::npos && same_ascii_text(line.substr(0, colon), name))
        return trimmed(line.substr(colon + 1));
    }
    start = end;
  }
  return std::nullopt;
}

// Where the chunked body that begins at `at` ends, trailers included.
std::optional<std::size_t> chunked_body_end(std::string_view received, std::size_t at) {
  for (;;) {
    const auto line_end = received.find('\n', at);
    if (line_end == std::string_view::npos)
      return std::nullopt;
    std::uint64_t size = 0;
    const char* first = received.data() + at;
    const auto [last, error] = std::from_chars(first, received.data() + line_end, size, 16);
    if (error != std::errc{} || last == first)
      return line_end + 1;  // not a chunk: the parser refuses it
    at = line_end + 1;
    if (size == 0)
      break;
    if (received.size() - at < size || received.size() - at - size < 2)
      return std::nullopt;
    at += size + 2;
  }
  for (;;) {
    const auto line_end = received.find('\n', at);
    if (line_end == std::string_view::npos)
      return std::nullopt;
    const bool empty_line = line_end == at + 1 && received[at] == '\r';
    at = line_end + 1;
    if (empty_line)
      return at;
  }
}

}  // namespace

std::optional<std::size_t> whole_request_length(std::string_view received) {
  const auto blank_line = received.find("\n\r\n");
  if (blank_line == std::string_view::npos)
    return std::nullopt;
  const std::size_t head_length = blank_line + 3;
  const auto head = received.substr(0, blank_line + 1);
  if (auto coding = header_value(head, "Transfer-Encoding");
      coding && same_ascii_text(*coding, "chunked"))
    return chunked_body_end(received, head_length);
  std::uint64_t body_length = 0;
  if (auto length = header_value(head, "Content-Length")) {
    const auto [last, error] =
        std::from_chars(length->data(), length->data() + length->size(), body_length);
    if (error != std::errc{})
      body_length = 0;  // the parser refuses it
  }
  if (received.size() - head_length < body_length)
    return std::nullopt;
  return head_length + body_length;
}

}  // namespace harvio::zoom
