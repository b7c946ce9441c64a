/*
 * Builds a request's time-outs: the HTTP client's fixed connect and low-speed bounds, and
 * `answer_time` as total limit.
 */
#include "zoom/request_rules.hpp"

namespace harvio::zoom {

http::Timeouts request_timeouts(std::chrono::milliseconds answer_time) {
  http::Timeouts timeouts;
  timeouts.connect = http::kConnectTimeout;
  timeouts.low_speed_bytes = http::kLowSpeedBytes;
  timeouts.low_speed_time = http::kLowSpeedTime;
  timeouts.total = answer_time;
  return timeouts;
}

}  // namespace harvio::zoom
