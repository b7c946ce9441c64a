#pragma once

#include <chrono>
#include <cstddef>

#include "http/client.hpp"

namespace harvio::zoom {

// A listing page or a token answer that has not arrived whole this long after
// its request fails, however steadily its bytes trickle in.
inline constexpr std::chrono::seconds answer_time_limit{120};

// The most recording files one synchronisation holds from the listing: far
// above a real account's, and a bound on its memory when a server pages
// without end.
inline constexpr std::size_t listed_files_limit = 200000;

// Bounds of the requests to Zoom and of one listing. The program always uses
// the defaults; tests lower them.
struct RequestLimits {
  std::chrono::milliseconds answer_time = answer_time_limit;
  std::size_t max_listed_files = listed_files_limit;
};

// Time-outs of every request to Zoom: a connection must come up within 30 s,
// a transfer that moves less than 1 byte a second for 60 s fails, and so does
// one that has not ended `answer_time` after it began, so that a stalled or
// trickling server cannot hold a synchronisation for ever.
http::Timeouts request_timeouts(std::chrono::milliseconds answer_time = answer_time_limit);

}  // namespace harvio::zoom
