/*
 * Tests the time helpers: format_rfc3339 writes a UTC instant with a +00:00 offset, now_rfc3339
 * formats the current time, and unix_now counts whole seconds since the epoch.
 */
#include "support/time.hpp"

#include <gtest/gtest.h>

namespace harvio {
namespace {

using namespace std::chrono;

TEST(Rfc3339, UsesTheFewestFractionDigitsThatAreExact) {
  const auto base = sys_days{year{2025} / March / 7} + hours{14} + minutes{5} + seconds{9};
  struct Case {
    nanoseconds sub_second;
    std::string text;
  };
  // Fractions come in groups of three digits: 250ms gives .250, not .25, 123456700ns keeps all
  // nine digits, and a whole second has no fraction.
  const Case cases[] = {
      {nanoseconds{0}, "2025-03-07T14:05:09+00:00"},
      {milliseconds{250}, "2025-03-07T14:05:09.250+00:00"},
      {microseconds{123456}, "2025-03-07T14:05:09.123456+00:00"},
      {microseconds{100001}, "2025-03-07T14:05:09.100001+00:00"},
      {nanoseconds{123456700}, "2025-03-07T14:05:09.123456700+00:00"},
      {nanoseconds{1}, "2025-03-07T14:05:09.000000001+00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_rfc3339(base + c.sub_second), c.text);
}

TEST(Rfc3339, HandlesTheEpochAndInstantsBeforeIt) {
  EXPECT_EQ(format_rfc3339(system_clock::time_point{}), "1970-01-01T00:00:00+00:00");
  // One nanosecond before the epoch falls on the previous day with a full fraction, so times
  // before the epoch are floored rather than cut toward zero.
  EXPECT_EQ(format_rfc3339(system_clock::time_point{} - nanoseconds{1}),
            "1969-12-31T23:59:59.999999999+00:00");
}

TEST(Rfc3339, NowIsTodayInUtc) {
  const auto text = now_rfc3339();
  const auto today = format_rfc3339(floor<days>(system_clock::now()));
  // Only the date part is compared, since the two reads of the clock happen at different times.
  EXPECT_EQ(text.substr(0, 10), today.substr(0, 10));
  EXPECT_TRUE(text.ends_with("+00:00")) << text;
}

TEST(UnixNow, CountsWholeSecondsOfTheSystemClock) {
  const auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  const auto now = unix_now();
  const auto after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace harvio
