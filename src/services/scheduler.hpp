#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "support/app_handle.hpp"
#include "zoom/endpoints.hpp"

namespace harvio::downloader {
class DownloadManager;
}

namespace harvio::services {

// The time between two scheduled starts for a value of `auto_sync_interval`,
// by exact, case-sensitive comparison: "off" gives none, "15m", "1h" and "1d"
// their length, any other text one hour.
std::optional<std::chrono::seconds> sync_interval(std::string_view auto_sync_interval);

inline constexpr std::chrono::seconds kSchedulerPass{10};

// The decision of the scheduler's passes. It remembers the last start on a
// monotonic clock, only in memory. Used by one thread at a time.
class Scheduler {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `start_run` starts one synchronisation without waiting for it.
  Scheduler(Clock now, std::function<void()> start_run);

  // One pass after its sleep: opens its own connection, reads the settings,
  // and starts a run when one is due (the last start is set first). A pass
  // whose database or settings cannot be read does nothing. Answers whether
  // it started a run.
  bool pass();

 private:
  Clock now_;
  std::function<void()> start_run_;
  std::optional<std::chrono::steady_clock::time_point> last_start_;
};

// Repeats "sleep one pass length, then pass" for as long as `sleep` answers
// true; the sleep comes first in every pass, the first included.
void run_scheduler_loop(Scheduler& scheduler,
                        const std::function<bool(std::chrono::seconds)>& sleep);

// The scheduler thread's body: real clocks, each run started as a detached
// task of the runtime with copies of the handle and the manager. Never returns.
[[noreturn]] void run_scheduler(std::shared_ptr<AppHandle> app,
                                std::shared_ptr<downloader::DownloadManager> downloads,
                                zoom::Endpoints endpoints);

}  // namespace harvio::services
