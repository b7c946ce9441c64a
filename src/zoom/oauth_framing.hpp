#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace harvio::zoom {

// How many bytes at the start of `received` make one whole HTTP request: the
// head up to its empty line, then the body the head announces (Content-Length
// bytes, or chunks up to the last one and its trailers). None while more must
// come. It only finds where a request ends, the way httplib's parser reads
// lines (a line counts when it ends in CRLF); httplib reads the request itself,
// and refuses what this lets through malformed.
std::optional<std::size_t> whole_request_length(std::string_view received);

}  // namespace harvio::zoom
