#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace harvio::downloader {

// Percent done: downloaded / total * 100, 0 when total is 0, not clamped.
double percent_of(std::uint64_t downloaded, std::uint64_t total);

// Bytes per second as an unsigned integer, the fraction cut off; a negative
// or NaN rate gives 0, one beyond the largest value gives the largest value.
std::uint64_t rate_to_speed(double bytes_per_second);

// What one progress tick reports.
struct Tick {
  double progress = 0.0;
  std::uint64_t speed_bps = 0;
  std::uint64_t eta_seconds = 0;
  bool store = false;  // also write the progress to the catalogue
};

// Counts the bytes of one transfer and decides when the page hears of them:
// a tick when at least half a second has passed since the previous one (or
// since the start), with the speed measured over the bytes since then, and a
// catalogue write at ticks whose whole seconds since the start are a
// multiple of 5.
class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressMeter(Clock::time_point start, std::uint64_t downloaded, std::uint64_t total)
      : start_(start), last_tick_(start), downloaded_(downloaded), total_(total) {}

  // Counts `bytes` just written; answers the tick when one is due at `now`.
  std::optional<Tick> add(std::uint64_t bytes, Clock::time_point now);

  std::uint64_t downloaded() const { return downloaded_; }
  std::uint64_t total() const { return total_; }
  double progress() const { return percent_of(downloaded_, total_); }

  static constexpr std::chrono::milliseconds kTickInterval{500};
  static constexpr std::int64_t kStoreEverySeconds = 5;

 private:
  Clock::time_point start_;
  Clock::time_point last_tick_;
  std::uint64_t downloaded_;
  std::uint64_t total_;
  std::uint64_t since_ = 0;
};

}  // namespace harvio::downloader
