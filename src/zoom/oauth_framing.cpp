#include "zoom/oauth_framing.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "support/http_head.hpp"

namespace harvio::zoom {

namespace {

// Whether an empty line (LF or CR LF alone) follows the line that ends at
// `from`: a head ends only there, and this is far cheaper than reading its
// lines while they still arrive.
bool has_empty_line(std::string_view received, std::size_t from) {
  const auto rest = received.substr(from);
  return rest.find("\n\n") != std::string_view::npos ||
         rest.find("\n\r\n") != std::string_view::npos;
}

// Feeds the lines from `at` on to `reader` until it ends; where the line that
// ends it ends, none while that line has not arrived.
std::optional<std::size_t> end_of_fields(std::string_view received, std::size_t at,
                                         http::HeadReader& reader) {
  for (;;) {
    const auto line_end = received.find('\n', at);
    if (line_end == std::string_view::npos)
      return std::nullopt;
    const bool ended = reader.add(received.substr(at, line_end + 1 - at));
    at = line_end + 1;
    if (ended)
      return at;
  }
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
  http::HeadReader trailer;
  return end_of_fields(received, at, trailer);
}

}  // namespace

std::optional<std::size_t> whole_request_length(std::string_view received) {
  const auto request_line_end = received.find('\n');
  if (request_line_end == std::string_view::npos || !has_empty_line(received, request_line_end))
    return std::nullopt;
  http::HeadReader reader;
  const auto head_length = end_of_fields(received, request_line_end + 1, reader);
  if (!head_length)
    return std::nullopt;
  const auto& fields = reader.fields();
  if (fields.chunked)
    return chunked_body_end(received, *head_length);
  // No length, or one the parser refuses, ends the request at its head.
  const std::uint64_t body_length = fields.content_length.value_or(0);
  if (received.size() - *head_length < body_length)
    return std::nullopt;
  return *head_length + body_length;
}

}  // namespace harvio::zoom
