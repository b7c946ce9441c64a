#include "zoom/request_rules.hpp"

namespace harvio::zoom {

http::Timeouts request_timeouts(std::chrono::milliseconds answer_time) {
  http::Timeouts timeouts;
  timeouts.connect = std::chrono::seconds(30);
  timeouts.low_speed_bytes = 1;
  timeouts.low_speed_time = std::chrono::seconds(60);
  timeouts.total = answer_time;
  return timeouts;
}

}  // namespace harvio::zoom
