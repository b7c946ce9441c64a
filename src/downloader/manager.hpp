#pragma once

// The download manager: the set of running downloads with their pause
// signals, the queue that starts "pending" catalogue rows while fewer than
// `parallel_downloads` run, and the "download-progress" event.
//
// A download is active from the moment a task is started for its id until
// the task ends or the download is paused; the number of active ids is what
// the queue counts as running. The catalogue row's `download_status` moves
// "pending" -> "downloading" -> "completed" | "paused" | "failed" (written by
// the task and by the operations below); "paused" and "failed" rows are never
// taken by the queue, only the download commands make them "pending" again.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "downloader/file_turns.hpp"
#include "http/client.hpp"
#include "support/app_handle.hpp"
#include "support/json.hpp"
#include "support/pause_signal.hpp"
#include "support/result.hpp"
#include "support/task_runtime.hpp"

namespace harvio::downloader {

// The payload of the event "download-progress".
struct DownloadProgress {
  std::string id;
  std::string status;  // "downloading", "paused", "completed" or "failed"
  double progress = 0.0;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t speed_bps = 0;
  std::uint64_t eta_seconds = 0;
  std::optional<std::string> error_message;

  bool operator==(const DownloadProgress&) const = default;
};

// All eight keys in field order; an absent error_message is null.
json::Value to_json(const DownloadProgress& progress);

inline constexpr std::string_view kProgressEvent = "download-progress";

// A stalled transfer ends by the stall bounds of the HTTP client.
using http::kConnectTimeout;
using http::kLowSpeedBytes;
using http::kLowSpeedTime;

// What a download task takes from its surroundings. The program uses the
// defaults; tests replace the clock, the free-space source, the time-outs or
// the runtime.
struct DownloadEnvironment {
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  // Empty: platform::get_free_space.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
  http::Timeouts timeouts{kConnectTimeout, kLowSpeedBytes, kLowSpeedTime};
  tasks::TaskRuntime* runtime = nullptr;  // null: the global runtime
  // Tests only: runs in process_queue after it has counted the running
  // downloads and before it reads the "pending" rows, so that a test can
  // start a download in between.
  std::function<void()> queue_counted;
};

// Recording id -> sending half of that download's pause signal.
using ActiveDownloads = std::unordered_map<std::string, std::shared_ptr<tasks::PauseSender>>;

// The one piece of shared download state, made once by the setup step and
// shared by reference counting with every command and task. Two things are
// shared across threads: the map, guarded by one mutex, and the file turns,
// which have a lock of their own. The map's lock is held while a pause reads
// and writes its row, so it can wait for the database (up to the store's busy
// limit, db/busy_wait.hpp); it is never held while a transfer or a task's turn
// is awaited.
class DownloadManager {
 public:
  explicit DownloadManager(std::shared_ptr<AppHandle> app_handle,
                           DownloadEnvironment environment = {});

  const std::shared_ptr<AppHandle>& app_handle() const { return app_handle_; }
  const DownloadEnvironment& environment() const { return environment_; }
  tasks::TaskRuntime& runtime() const;

  // Runs `body` with the map under its lock. `body` may wait for the
  // database, as a pause does, but never for a transfer or a task's turn.
  template <class F>
  decltype(auto) with_active_downloads(F&& body) const {
    std::lock_guard lock(shared_->mutex_);
    return std::forward<F>(body)(shared_->active_downloads_);
  }

  // Convenience readers; each takes the lock once.
  bool is_active(const std::string& id) const;
  std::size_t active_count() const;

  // The order in which the tasks of one id take its file; shared by every
  // copy of the manager, like the map.
  FileTurns& file_turns() const { return shared_->file_turns_; }

 private:
  struct Shared {
    std::mutex mutex_;
    ActiveDownloads active_downloads_;
    FileTurns file_turns_;
  };
  std::shared_ptr<AppHandle> app_handle_;
  std::shared_ptr<Shared> shared_;
  DownloadEnvironment environment_;
};

// Starts a download now, whatever the number of running ones, unless the id
// is already active (then nothing happens). Sends no "downloading" event. Any
// thread. When the runtime refuses the task, the download is marked failed at
// once with the runtime's text, "failed" event included.
Status spawn_download(const std::shared_ptr<DownloadManager>& manager, const std::string& id);

// Pauses a running download: removes it from the active set, signals its
// task, marks the row "paused" with its stored progress and emits "paused".
// An id that is not active changes nothing. The lock is held throughout.
Status pause_active_download(DownloadManager& manager, const std::string& id);

// Fills the free slots from the "pending" rows, emitting "downloading" with
// all numbers 0 for each id it starts. The running downloads are counted again
// under the lock before each start, so overlapping calls never start more
// than the limit. Callers ignore the result.
Status process_queue(const std::shared_ptr<DownloadManager>& manager);

// The body of every download task: download_recording, then leaving the
// active set (only the task's own entry), then process_queue on success or
// mark_download_failed on failure. A task that throws leaves the active set
// too and is marked failed with the runtime's panic text.
void run_download_task(std::shared_ptr<DownloadManager> manager, std::string id,
                       tasks::PauseReceiver pause);

// Marks the row "failed" with progress 0, logs "Download failed for {}: {}"
// and emits "failed". Never fails: database failures are swallowed and the
// event is sent in every case.
void mark_download_failed(const DownloadManager& manager, const std::string& id,
                          const std::string& failure);

// Emits "download-progress" to the page; a failure to deliver is ignored.
void emit_progress(const DownloadManager& manager, const DownloadProgress& progress);

}  // namespace harvio::downloader
