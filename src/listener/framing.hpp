#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "http/head.hpp"

namespace harvio::listener {

// Finds where one whole HTTP request ends in the bytes of a connection as
// they arrive: the head up to its empty line, then the body the head
// announces (Content-Length bytes, or chunks up to the last one and its
// trailers). The header lines, the trailer's included, are read by
// `http::HeadReader`, the reader of an answer's head, so a request and an
// answer agree on every field: its case fold, its decimal and its list rule.
// A Content-Length that is not one decimal ("5x", "+5", "5, 5", or two
// lines) is no length, and the request ends at its head. It only finds where
// a request ends; httplib reads the request itself, and refuses what this
// lets through malformed.
//
// Each call gets every byte received so far (the text of the call before and
// more); a call reads only what the calls before have not read, so a request
// that trickles in costs time linear in its length.
class RequestFraming {
 public:
  // The length of the whole request; none while more must come.
  std::optional<std::size_t> whole_length(std::string_view received);

 private:
  bool read_head(std::string_view received);
  std::optional<std::size_t> chunked_body_end(std::string_view received);

  std::size_t searched_ = 0;  // bytes searched for the head's empty line
  std::optional<std::size_t> head_length_;
  bool chunked_ = false;
  std::uint64_t body_length_ = 0;
  std::size_t chunk_at_ = 0;  // where the next chunk's size line begins
  bool in_trailer_ = false;
  http::HeadReader trailer_;
};

// The length of the whole request at the start of `received`, read at once;
// none while more must come.
std::optional<std::size_t> whole_request_length(std::string_view received);

}  // namespace harvio::listener
