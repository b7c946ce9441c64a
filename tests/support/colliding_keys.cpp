#include "support/colliding_keys.hpp"

#include <fmt/format.h>

#include <cstring>
#include <random>
#include <unordered_set>

namespace harvio::testing {

namespace {

// The constants of libstdc++'s _Hash_bytes for a 64-bit size_t.
constexpr std::uint64_t mul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t seed_of_std_hash = 0xc70f6907ULL;

// The multiplicative inverse of an odd number modulo 2^64, by Newton's steps.
constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;
  for (int i = 0; i < 6; ++i)
    x *= 2 - odd * x;
  return x;
}
constexpr std::uint64_t mul_inverse = inverse(mul);
static_assert(mul * mul_inverse == 1);

// v ^ (v >> 47) is its own inverse, since 47 is more than half of 64.
constexpr std::uint64_t shift_mix(std::uint64_t v) {
  return v ^ (v >> 47);
}

// The state after the first 8-byte block of a 16-byte text.
std::uint64_t after_first_block(std::uint64_t block) {
  const std::uint64_t start = seed_of_std_hash ^ (16 * mul);
  return (start ^ (shift_mix(block * mul) * mul)) * mul;
}

// The second block that takes `state` to `final_state` (the state before the
// closing mix, which is a bijection).
std::uint64_t second_block_for(std::uint64_t state, std::uint64_t final_state) {
  const std::uint64_t mixed = state ^ (final_state * mul_inverse);
  return shift_mix(mixed * mul_inverse) * mul_inverse;
}

// The state before the closing mix that ends in `hash`.
std::uint64_t state_before_closing(std::uint64_t hash) {
  return shift_mix(shift_mix(hash) * mul_inverse);
}

bool is_ascii(std::uint64_t block) {
  return (block & 0x8080808080808080ULL) == 0;
}

std::string bytes_of(std::uint64_t first, std::uint64_t second) {
  std::string text(16, '\0');
  std::memcpy(text.data(), &first, 8);
  std::memcpy(text.data() + 8, &second, 8);
  return text;
}

}  // namespace

std::vector<std::string> colliding_keys(std::size_t count, std::uint64_t target,
                                        std::uint64_t seed) {
  static_assert(sizeof(std::size_t) == 8);
  const std::uint64_t final_state = state_before_closing(target);
  std::mt19937_64 random(seed);
  std::unordered_set<std::uint64_t> firsts;
  std::vector<std::string> keys;
  while (keys.size() < count) {
    // Printable ASCII, so that only the solved half may need escapes.
    std::uint64_t first = 0;
    for (int i = 0; i < 8; ++i)
      first |= static_cast<std::uint64_t>(0x21 + random() % 94) << (8 * i);
    const std::uint64_t second = second_block_for(after_first_block(first), final_state);
    if (is_ascii(second) && firsts.insert(first).second)
      keys.push_back(bytes_of(first, second));
  }
  return keys;
}

std::string json_string(const std::string& text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\')
      literal += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
    else
      literal += c;
  }
  return literal + "\"";
}

}  // namespace harvio::testing
