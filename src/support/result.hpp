#pragma once

#include <expected>
#include <string>

namespace harvio {

// Every operation that can fail answers its value or the system's own message text.
template <class T>
using Result = std::expected<T, std::string>;

// An operation that answers nothing on success.
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace harvio
