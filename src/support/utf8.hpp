#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvio {

// None when `bytes` is valid UTF-8; otherwise the decoder's description of the
// first invalid sequence, e.g. "invalid utf-8 sequence of 1 bytes from index 3"
// or "incomplete utf-8 byte sequence from index 5".
std::optional<std::string> utf8_error(std::string_view bytes);

// `bytes` with every invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace harvio
