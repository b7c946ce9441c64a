#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What every fuzz target shares: how an input becomes text, and how a broken
// invariant ends the run so that libFuzzer keeps the input as a crash.
namespace harvio::fuzz {

// Prints which invariant failed, with what, and aborts.
[[noreturn]] void broken(std::string_view invariant, std::string_view detail = {});

inline void expect(bool holds, std::string_view invariant, std::string_view detail = {}) {
  if (!holds)
    broken(invariant, detail);
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first `count - 1` pieces of `text` up to each `separator`, then the
// rest; pieces the text does not reach are empty. Seeds stay readable: one
// field a line.
std::vector<std::string_view> fields_of(std::string_view text, std::size_t count,
                                        char separator = '\n');

}  // namespace harvio::fuzz
