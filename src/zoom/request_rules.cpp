#include "zoom/request_rules.hpp"

namespace harvio::zoom {

http::Timeouts request_timeouts() {
  http::Timeouts timeouts;
  timeouts.connect = std::chrono::seconds(30);
  timeouts.low_speed_bytes = 1;
  timeouts.low_speed_time = std::chrono::seconds(60);
  return timeouts;
}

std::string redact(std::string text, std::initializer_list<std::string_view> secrets) {
  constexpr std::string_view mark = "[redacted]";
  for (auto secret : secrets) {
    if (secret.empty())
      continue;
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + mark.size()))
      text.replace(at, secret.size(), mark);
  }
  return text;
}

}  // namespace harvio::zoom
