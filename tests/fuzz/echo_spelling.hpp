#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writing a secret the ways a server may echo it, one way a piece chosen by
// a seed, so that the fuzzer reaches mixed spellings without guessing them.
namespace harvio::fuzz {

enum class Echo : std::uint8_t {
  percent,  // each byte as itself, %XX in either case, "+" for a space
  json,     // each character as itself, its \u escape or its short escape
  html,     // each character as itself, &#N;, &#xH; or its named reference
  base64,   // padded or bare, each "/" as itself or "\/"
};

// Small and deterministic: the same seed gives the same choices.
class Choices {
 public:
  explicit Choices(std::uint8_t seed) : state_(seed * 2654435761U + 1) {}

  // One of 0 .. count - 1.
  unsigned next(unsigned count) {
    state_ = state_ * 1103515245U + 12345U;
    return (state_ >> 16) % count;
  }

 private:
  std::uint32_t state_;
};

std::string spelled(std::string_view secret, Echo way, Choices& choices);

}  // namespace harvio::fuzz
