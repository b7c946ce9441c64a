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

// The full Unicode lower-case mapping of a UTF-8 text. The root locale gives
// the language-neutral mapping (final sigma in context, "İ" to "i̇"), not the
// rules of the user's language.
std::string unicode_lower(std::string_view text);

}  // namespace harvio
