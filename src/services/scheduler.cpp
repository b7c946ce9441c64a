/*
 * Decides every ten seconds whether an automatic sync is due and starts it without waiting.
 * run_scheduler builds a Scheduler over the steady clock whose start callback spawns run_auto_sync
 * as a detached runtime task. Each pass rereads the interval setting, so a change applies at the
 * next pass.
 */
#include "services/scheduler.hpp"

#include <thread>

#include "db/connection.hpp"
#include "db/settings.hpp"
#include "services/sync_run.hpp"
#include "support/task_runtime.hpp"

namespace harvio::services {

std::optional<std::chrono::seconds> sync_interval(std::string_view auto_sync_interval) {
  using std::chrono::seconds;
  if (auto_sync_interval == "off")
    return std::nullopt;
  if (auto_sync_interval == "15m")
    return seconds(900);
  if (auto_sync_interval == "1d")
    return seconds(86400);
  // Any other text, "1h" included, falls through to one hour.
  return seconds(3600);
}

Scheduler::Scheduler(Clock now, std::function<void()> start_run)
    : now_(std::move(now)), start_run_(std::move(start_run)) {}

bool Scheduler::pass() {
  auto connection = db::open_db();
  if (!connection)
    return false;
  auto settings = db::load_settings(*connection);
  if (!settings)
    return false;
  const auto interval = sync_interval(settings->auto_sync_interval);
  if (!interval)
    return false;
  const auto now = now_();
  // With no start yet, the first pass with sync on starts at once; with "15m" and a start at 100
  // s, the next start comes at the first pass at or after 1000 s.
  if (last_start_) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *last_start_);
    if (elapsed < *interval)
      return false;
  }
  last_start_ = now;
  start_run_();
  return true;
}

void run_scheduler_loop(Scheduler& scheduler,
                        const std::function<bool(std::chrono::seconds)>& sleep) {
  while (sleep(kSchedulerPass))
    scheduler.pass();
}

void run_scheduler(std::shared_ptr<AppHandle> app,
                   std::shared_ptr<downloader::DownloadManager> downloads,
                   zoom::Endpoints endpoints) {
  Scheduler scheduler(&std::chrono::steady_clock::now, [&] {
    tasks::TaskRuntime::global().spawn_detached(
        [app, downloads, endpoints] { run_auto_sync(app, downloads, endpoints); });
  });
  const auto sleep = [](std::chrono::seconds length) {
    std::this_thread::sleep_for(length);
    return true;
  };
  // This sleep always answers true, so the loop never returns.
  for (;;)
    run_scheduler_loop(scheduler, sleep);
}

}  // namespace harvio::services
