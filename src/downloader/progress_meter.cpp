/*
 * Derives the percent, speed and time left for progress ticks; ProgressMeter::add gets every
 * written chunk and answers a tick at most every half second.
 */
#include "downloader/progress_meter.hpp"

#include <cmath>
#include <limits>

namespace harvio::downloader {

double percent_of(std::uint64_t downloaded, std::uint64_t total) {
  if (total == 0)
    return 0.0;
  return static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
}

std::uint64_t rate_to_speed(double bytes_per_second) {
  if (std::isnan(bytes_per_second) || bytes_per_second <= 0.0)
    return 0;
  // 2^64 is exactly representable; every double below it converts safely.
  if (bytes_per_second >= 18446744073709551616.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes_per_second);
}

std::optional<Tick> ProgressMeter::add(std::uint64_t bytes, Clock::time_point now) {
  downloaded_ += bytes;
  since_ += bytes;
  const auto waited = now - last_tick_;
  if (waited < kTickInterval)
    return std::nullopt;
  const double elapsed = std::chrono::duration<double>(waited).count();
  Tick tick;
  // Speed uses only the bytes since the last tick: 600000 bytes over 0.6 s gives 1000000 B/s.
  tick.speed_bps = rate_to_speed(static_cast<double>(since_) / elapsed);
  since_ = 0;
  last_tick_ = now;
  tick.progress = progress();
  // When more bytes arrived than announced, the bytes left are 0 rather than an unsigned wrap.
  const std::uint64_t left = downloaded_ > total_ ? 0 : total_ - downloaded_;
  tick.eta_seconds = tick.speed_bps == 0 ? 0 : left / tick.speed_bps;
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
  // Seconds are truncated, so every tick within seconds 0, 5, 10… stores, including the first tick
  // at 0.5 s.
  tick.store = whole_seconds % kStoreEverySeconds == 0;
  return tick;
}

}  // namespace harvio::downloader
