#pragma once

#include <cstdint>
#include <limits>

namespace harvio {

// a + b, held at the nearest end of the range where the sum would not fit:
// expiry times are sums of our clock and a number from the network.
constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum))
    return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

}  // namespace harvio
