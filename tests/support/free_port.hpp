#pragma once

#include <cstdint>

namespace harvio::testing {

// A loopback TCP port that was free a moment ago (the system chose it).
std::uint16_t free_loopback_port();

}  // namespace harvio::testing
