#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace harvio {

// RFC 3339 text of a UTC instant: "2025-03-07T14:05:09.123456789+00:00". The
// fraction has the fewest of 3, 6 or 9 digits that show the sub-second part
// exactly, and is left out at a whole second. The offset is always "+00:00".
std::string format_rfc3339(std::chrono::system_clock::time_point instant);

// The current time of the system clock in that form.
std::string now_rfc3339();

// The current time of the system clock in whole seconds since 1970-01-01 UTC.
std::int64_t unix_now();

}  // namespace harvio
