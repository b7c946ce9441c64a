/*
 * Checks ProgressMeter, whose add counts the bytes and returns a Tick only once half a second has
 * passed since the previous tick, or since the start. Each tick carries the speed over that
 * interval, the percent of the expected total, the seconds left and a store flag. rate_to_speed
 * turns a double rate into a whole, saturated count.
 */
#include "downloader/progress_meter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace harvio::downloader {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressMeter::Clock;

TEST(ProgressMeter, ChunksEveryFifthOfASecondTickAtEveryThirdChunk) {
  const auto start = Clock::time_point{} + 1000s;
  ProgressMeter meter(start, 0, 100'000);
  std::vector<int> ticked_at;
  std::vector<Tick> ticks;
  for (int chunk = 1; chunk <= 30; ++chunk) {
    if (auto tick = meter.add(1000, start + chunk * 200ms)) {
      ticked_at.push_back(chunk);
      ticks.push_back(*tick);
    }
  }
  // With chunks 200 ms apart, the third chunk (600 ms) is the first to reach 500 ms, and every
  // third chunk after it ticks.
  EXPECT_EQ(ticked_at, (std::vector<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
  // 3000 bytes over 0.6 s since the previous tick.
  EXPECT_EQ(ticks[0].speed_bps, 5000U);
  EXPECT_DOUBLE_EQ(ticks[0].progress, 3.0);
  // 97,000 of the 100,000 bytes remain at 5000 B/s, which gives 19 s after integer division.
  EXPECT_EQ(ticks[0].eta_seconds, 97'000U / 5000U);
  // The catalogue is written when the whole seconds since the start are a
  // multiple of 5: 0.6 s, then 5.4 s (chunk 27), and 6.0 s is not.
  std::vector<int> stored;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (ticks[i].store)
      stored.push_back(ticked_at[i]);
  }
  EXPECT_EQ(stored, (std::vector<int>{3, 27}));
}

TEST(ProgressMeter, SpeedCountsOnlyTheBytesSinceThePreviousTick) {
  const auto start = Clock::time_point{};
  ProgressMeter meter(start, 0, 0);
  ASSERT_TRUE(meter.add(10'000, start + 1s));
  // 1.4 s is only 0.4 s after the tick at 1 s, so no tick comes; those 500 bytes are counted in
  // the tick at 3 s.
  EXPECT_FALSE(meter.add(500, start + 1400ms));
  auto tick = meter.add(500, start + 3s);
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->speed_bps, 500U) << "1000 bytes over the 2 s since the last tick";
  EXPECT_DOUBLE_EQ(tick->progress, 0.0) << "an unknown total gives 0";
  EXPECT_EQ(tick->eta_seconds, 0U);
}

TEST(ProgressMeter, HalfASecondExactlyTicksAndJustBelowDoesNot) {
  const auto start = Clock::time_point{};
  ProgressMeter below(start, 0, 10);
  // One nanosecond short of the 500 ms threshold.
  EXPECT_FALSE(below.add(1, start + 499'999'999ns));
  ProgressMeter exact(start, 0, 10);
  EXPECT_TRUE(exact.add(1, start + 500ms));
}

TEST(ProgressMeter, ResumedBytesCountInProgressButNotInSpeed) {
  const auto start = Clock::time_point{};
  // 40 bytes are already there at the start. downloaded() and progress include them, the speed
  // counts only the 10 new bytes over 1 s, and the 50 bytes left at 10 B/s give 5 s.
  ProgressMeter meter(start, 40, 100);
  auto tick = meter.add(10, start + 1s);
  ASSERT_TRUE(tick);
  EXPECT_EQ(meter.downloaded(), 50U);
  EXPECT_DOUBLE_EQ(tick->progress, 50.0);
  EXPECT_EQ(tick->speed_bps, 10U);
  EXPECT_EQ(tick->eta_seconds, 5U);
}

TEST(ProgressMeter, MoreDataThanExpectedIsNotClampedAndLeavesNoTimeLeft) {
  const auto start = Clock::time_point{};
  ProgressMeter meter(start, 0, 100);
  // 150 of 100 bytes gives 150 percent, and since nothing is left the eta is 0.
  auto tick = meter.add(150, start + 1s);
  ASSERT_TRUE(tick);
  EXPECT_DOUBLE_EQ(tick->progress, 150.0);
  EXPECT_EQ(tick->eta_seconds, 0U);
}

TEST(RateToSpeed, CutsTheFractionAndSaturates) {
  // The fraction is cut off, negative and NaN give 0, and infinity or anything above the uint64
  // range gives the maximum.
  EXPECT_EQ(rate_to_speed(1234.99), 1234U);
  EXPECT_EQ(rate_to_speed(-5.0), 0U);
  EXPECT_EQ(rate_to_speed(std::numeric_limits<double>::quiet_NaN()), 0U);
  EXPECT_EQ(rate_to_speed(std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(rate_to_speed(1e30), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace harvio::downloader
