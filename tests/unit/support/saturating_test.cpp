#include "support/saturating.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace harvio {
namespace {

TEST(SaturatingAdd, HoldsASumThatDoesNotFitAtTheNearestEnd) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
      {1'700'000'000, 3599, 1'700'003'599},
      {1'700'000'000, max, max},
      {1'700'000'000, min, min + 1'700'000'000},
      {-1'700'000'000, min, min},
      {max, 1, max},
      {max, min, -1},
      {min, -1, min},
      {max - 5, 5, max},
      {min + 5, -5, min},
  };
  for (const auto& [a, b, sum] : cases) {
    EXPECT_EQ(saturating_add(a, b), sum) << a << " + " << b;
    EXPECT_EQ(saturating_add(b, a), sum) << b << " + " << a;
  }
}

}  // namespace
}  // namespace harvio
