#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace harvio::zoom {

// How many bytes at the start of `received` make one whole HTTP request: the
// head up to its empty line, then the body the head announces (Content-Length
// bytes, or chunks up to the last one and its trailers). None while more must
// come. The header lines, the chunked body's trailer included, are read by
// `http::HeadReader`, the reader of an answer's head, so a request and an
// answer agree on every field: its case fold, its decimal and its list rule.
// A Content-Length that is not one decimal ("5x", "+5", "5, 5", or two
// lines) is no length, and the request ends at its head. It only finds where
// a request ends; httplib reads the request itself, and refuses what this
// lets through malformed.
std::optional<std::size_t> whole_request_length(std::string_view received);

}  // namespace harvio::zoom
