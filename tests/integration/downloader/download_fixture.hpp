#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "downloader/manager.hpp"
#include "support/app_handle.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/task_runtime.hpp"

namespace harvio::testing {

// An application handle that keeps every event, for tests to wait on.
class RecordingEmitter : public AppHandle {
 public:
  void emit(std::string_view event, std::string payload_json) override;

  // Every "download-progress" payload so far, for one id or for all.
  std::vector<downloader::DownloadProgress> progress(const std::string& id = "") const;
  std::size_t event_count() const;

  // Waits until `ready` holds for the progress events of `id`; false after
  // `timeout`.
  bool wait_for(const std::string& id,
                const std::function<bool(const std::vector<downloader::DownloadProgress>&)>& ready,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Waits for an event of `id` with `status` sent by a task (a "paused" event
  // with its byte counts, "completed" or "failed").
  bool wait_for_status(const std::string& id, const std::string& status,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A scratch data home with the schema, settings and tokens, a download
// folder, a fake Zoom server serving the files, and a manager whose tasks run
// on a runtime of the test's own (joined at the end of the test).
class DownloadTest : public ::testing::Test {
 protected:
  static constexpr const char* kAccessToken = "secret-access-token-42";

  void SetUp() override;
  void TearDown() override;

  // The catalogue row of a file served at /files/<id> (content given),
  // inserted with `status`.
  db::Recording add_recording(const std::string& id, const std::string& content,
                              FileSpec file_spec = {}, const std::string& status = "pending");
  void insert(const db::Recording& recording);
  void set_file_size(const std::string& id, std::int64_t file_size);
  void set_download_url(const std::string& id, const std::string& url);
  void set_parallel_downloads(int value);
  void set_pattern(const std::string& folder, const std::string& pattern);

  db::Recording row(const std::string& id) const;
  std::vector<std::string> log_messages() const;                 // oldest first
  std::filesystem::path target_of(const std::string& id) const;  // with the "{id}" pattern

  // Runs the task body on the test's thread with a signal nobody sends.
  Status download_now(const std::string& id);

  std::shared_ptr<downloader::DownloadManager> make_manager(downloader::DownloadEnvironment env);

  std::filesystem::path root_;
  std::filesystem::path folder_;  // the download folder
  FakeZoomServer server_;
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  std::unique_ptr<tasks::TaskRuntime> runtime_;
  std::shared_ptr<downloader::DownloadManager> manager_;
};

// "success", or the failure text, for assertions that show the text.
std::string outcome(const Status& status);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace harvio::testing
