#include "listener/framing.hpp"

#include <charconv>
#include <string_view>

namespace harvio::listener {

namespace {

// Feeds the lines from `at` on to `reader` until it ends; where the line that
// ends it ends, none while that line has not arrived. `at` moves past every
// line fed.
std::optional<std::size_t> end_of_fields(std::string_view received, std::size_t& at,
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

}  // namespace

std::optional<std::size_t> RequestFraming::whole_length(std::string_view received) {
  if (!head_length_ && !read_head(received))
    return std::nullopt;
  if (chunked_)
    return chunked_body_end(received);
  // No length, or one the parser refuses, ends the request at its head.
  if (received.size() - *head_length_ < body_length_)
    return std::nullopt;
  return *head_length_ + body_length_;
}

// The head ends at the first empty line (LF or CR LF alone) after the
// request line: a line feed followed by LF, or by CR LF. Only once it has
// arrived are the header lines read, each once.
bool RequestFraming::read_head(std::string_view received) {
  for (;;) {
    const auto line_feed = received.find('\n', searched_);
    if (line_feed == std::string_view::npos) {
      searched_ = received.size();
      return false;
    }
    const auto next = received.substr(line_feed + 1, 2);
    std::size_t end = 0;
    if (next.starts_with('\n'))
      end = line_feed + 2;
    else if (next == "\r\n")
      end = line_feed + 3;
    else if (next.empty() || next == "\r") {
      searched_ = line_feed;  // decided by the bytes still to come
      return false;
    } else {
      searched_ = line_feed + 1;
      continue;
    }
    http::HeadReader reader;
    std::size_t at = received.find('\n') + 1;  // past the request line
    head_length_ = end_of_fields(received.substr(0, end), at, reader).value_or(end);
    chunked_ = reader.fields().chunked;
    body_length_ = reader.fields().content_length.value_or(0);
    chunk_at_ = end;
    return true;
  }
}

// Where the chunked body ends, trailers included; reads on from the chunks
// the calls before have read.
std::optional<std::size_t> RequestFraming::chunked_body_end(std::string_view received) {
  while (!in_trailer_) {
    const auto line_end = received.find('\n', chunk_at_);
    if (line_end == std::string_view::npos)
      return std::nullopt;
    std::uint64_t size = 0;
    const char* first = received.data() + chunk_at_;
    const auto [last, error] = std::from_chars(first, received.data() + line_end, size, 16);
    if (error != std::errc{} || last == first)
      return line_end + 1;  // not a chunk: the parser refuses it
    const std::size_t data_at = line_end + 1;
    if (size == 0) {
      in_trailer_ = true;
      chunk_at_ = data_at;
      break;
    }
    if (received.size() - data_at < size || received.size() - data_at - size < 2)
      return std::nullopt;
    chunk_at_ = data_at + size + 2;
  }
  return end_of_fields(received, chunk_at_, trailer_);
}

std::optional<std::size_t> whole_request_length(std::string_view received) {
  return RequestFraming{}.whole_length(received);
}

}  // namespace harvio::listener
