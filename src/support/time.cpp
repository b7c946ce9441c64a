/*
 * Formats system-clock instants as UTC RFC 3339 text, and reads the clock as whole Unix seconds.
 */
#include "support/time.hpp"

#include <fmt/format.h>

#include <ctime>

namespace harvio {

namespace {

std::string fraction_text(std::int64_t nanoseconds) {
  if (nanoseconds == 0)
    return {};
  // Takes the shortest exact unit. 120000000 ns gives ".120", 120500000 gives ".120500", and
  // 120500001 gives ".120500001".
  if (nanoseconds % 1'000'000 == 0)
    return fmt::format(".{:03}", nanoseconds / 1'000'000);
  if (nanoseconds % 1'000 == 0)
    return fmt::format(".{:06}", nanoseconds / 1'000);
  return fmt::format(".{:09}", nanoseconds);
}

}  // namespace

std::string format_rfc3339(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  // floor rounds toward the past, so an instant before 1970 still leaves a fraction between zero
  // and one second.
  const auto whole = floor<seconds>(instant);
  const auto nanoseconds = duration_cast<std::chrono::nanoseconds>(instant - whole).count();
  const std::time_t seconds_since_epoch = system_clock::to_time_t(whole);
  std::tm utc{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions below.
  gmtime_r(&seconds_since_epoch, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     fraction_text(nanoseconds));
}

std::string now_rfc3339() {
  return format_rfc3339(std::chrono::system_clock::now());
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace harvio
