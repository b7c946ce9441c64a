/*
 * Test fixture for download tasks. SetUp points the data, home and config variables at a per-test
 * scratch folder and creates the database. It then stores settings with the "{id}" naming pattern
 * and saves tokens. Finally it builds a manager that reports to a RecordingEmitter and runs on the
 * test's own TaskRuntime. The emitter keeps every event under a mutex and wakes waiters through a
 * condition variable, so tests can block until a task reports a status. The helpers add served
 * files with matching catalogue rows, edit rows and settings through short-lived connections, and
 * read back rows, logs and files. TearDown drops the runtime before deleting the scratch folder.
 */
#include "download_fixture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "db/app_log.hpp"
#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "downloader/download_task.hpp"

namespace harvio::testing {

namespace fs = std::filesystem;
using downloader::DownloadProgress;

namespace {

// Decodes each progress field from the payload JSON and expects every field to be present. A null
// error_message leaves the field unset, so a normal event compares equal to one built with
// std::nullopt.
DownloadProgress read_progress(const std::string& payload) {
  auto value = json::parse(payload).value();
  DownloadProgress p;
  p.id = value["id"].get<std::string>();
  p.status = value["status"].get<std::string>();
  p.progress = value["progress"].get<double>();
  p.bytes_downloaded = value["bytes_downloaded"].get<std::uint64_t>();
  p.total_bytes = value["total_bytes"].get<std::uint64_t>();
  p.speed_bps = value["speed_bps"].get<std::uint64_t>();
  p.eta_seconds = value["eta_seconds"].get<std::uint64_t>();
  if (!value["error_message"].is_null())
    p.error_message = value["error_message"].get<std::string>();
  return p;
}

}  // namespace

// The event is appended before notify_all, so a woken wait_for rescans a list that already holds
// it.
void RecordingEmitter::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), std::move(payload_json));
  changed_.notify_all();
}

// Every recorded event is expected to be "download-progress": any other name fails the test,
// though its payload is still decoded. An empty id keeps the events of all downloads.
std::vector<DownloadProgress> RecordingEmitter::progress(const std::string& id) const {
  std::lock_guard lock(mutex_);
  std::vector<DownloadProgress> out;
  for (const auto& [event, payload] : events_) {
    EXPECT_EQ(event, "download-progress");
    auto p = read_progress(payload);
    if (id.empty() || p.id == id)
      out.push_back(std::move(p));
  }
  return out;
}

std::size_t RecordingEmitter::event_count() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

// Unlike progress(), this matches ids exactly and never treats an empty id as "all".
bool RecordingEmitter::wait_for(
    const std::string& id, const std::function<bool(const std::vector<DownloadProgress>&)>& ready,
    std::chrono::milliseconds timeout) const {
  // The deadline is fixed once, so wakeups for other ids never extend the total wait past
  // `timeout`.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    std::vector<DownloadProgress> mine;
    for (const auto& [event, payload] : events_) {
      auto p = read_progress(payload);
      if (p.id == id)
        mine.push_back(std::move(p));
    }
    if (ready(mine))
      return true;
    // wait_until releases the lock while waiting so emit() can append. The loop rescans after
    // every wake, whether spurious or for another id, and gives up only once the deadline passes.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout)
      return false;
  }
}

bool RecordingEmitter::wait_for_status(const std::string& id, const std::string& status,
                                       std::chrono::milliseconds timeout) const {
  return wait_for(
      id,
      [&](const std::vector<DownloadProgress>& events) {
        // For example, a "paused" event with 0 of 0 bytes is skipped, while one with 40 of 100
        // bytes matches. Any other status matches on its text alone.
        for (const auto& e : events) {
          // The manager's own "paused" event carries no byte counts.
          bool from_task = status != "paused" || e.total_bytes > 0 || e.bytes_downloaded > 0;
          if (e.status == status && from_task)
            return true;
        }
        return false;
      },
      timeout);
}

void DownloadTest::SetUp() {
  // A server that failed to start would make every later request fail with unrelated errors.
  ASSERT_TRUE(server_.listening());
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests have a "/" in their names: keep the folder one level deep, so that
  // removing it leaves nothing behind.
  std::string name =
      fmt::format("harvio-dl-{}-{}-{}", ::getpid(), info->test_suite_name(), info->name());
  std::replace(name.begin(), name.end(), '/', '_');
  root_ = fs::temp_directory_path() / name;
  // Clears anything left by an earlier run with the same process id and test name.
  fs::remove_all(root_);
  // The directories exist before the variables point at them, so anything that resolves paths from
  // these variables stays under root_.
  fs::create_directories(root_ / "data");
  fs::create_directories(root_ / "home");
  fs::create_directories(root_ / "config");
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  ::setenv("HOME", (root_ / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  // The download folder itself is not created here, so tests see whether the download creates it.
  folder_ = root_ / "Rec";

  // init_db runs before any helper calls open_db, so those helpers find the schema ready.
  auto db = db::init_db();
  ASSERT_TRUE(db) << db.error();
  // target_of assumes this "{id}" pattern; a test that changes it must build its paths itself.
  set_pattern(folder_.string(), "{id}");
  set_parallel_downloads(0);
  // Files served through add_recording require this same access token by default.
  auto saved = db::save_tokens(*db, kAccessToken, "refresh", 4'000'000'000, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();

  // The runtime must exist before make_manager, which stores its raw pointer.
  runtime_ = std::make_unique<tasks::TaskRuntime>();
  downloader::DownloadEnvironment env;
  // Tests needing other timeouts build their own environment and call make_manager again.
  env.timeouts.low_speed_time = std::chrono::seconds(5);
  manager_ = make_manager(std::move(env));
}

void DownloadTest::TearDown() {
  // Dropping the runtime first keeps tasks from writing into the folder while remove_all deletes
  // it.
  runtime_.reset();  // every task has ended
  fs::remove_all(root_);
}

std::shared_ptr<downloader::DownloadManager> DownloadTest::make_manager(
    downloader::DownloadEnvironment env) {
  // This overwrites any runtime the caller set, so every manager shares the test's runtime and
  // emitter.
  env.runtime = runtime_.get();
  return std::make_shared<downloader::DownloadManager>(emitter_, std::move(env));
}

// The served file and the row agree: for content "abc", the row's file_size is 3 and download_url
// names /files/<id> on the fake server.
db::Recording DownloadTest::add_recording(const std::string& id, const std::string& content,
                                          FileSpec file_spec, const std::string& status) {
  const std::string path = "/files/" + id;
  file_spec.content = content;
  if (!file_spec.access_token)
    file_spec.access_token = kAccessToken;
  server_.add_file(path, std::move(file_spec));
  db::Recording r;
  r.id = id;
  r.meeting_id = "900";
  r.meeting_name = "Meeting " + id;
  r.host = "host@example.com";
  r.start_time = "2024-01-15T10:00:00Z";
  r.duration = 30;
  r.file_size = static_cast<std::int64_t>(content.size());
  r.recording_type = "shared_screen";
  r.download_status = status;
  r.download_url = server_.url_of(path);
  insert(r);
  return r;
}

// An ASSERT failing inside a void helper returns only from the helper, so the calling test
// continues past it.
void DownloadTest::insert(const db::Recording& recording) {
  auto db = db::open_db();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db::insert_recordings(*db, std::span(&recording, 1)));
}

void DownloadTest::set_file_size(const std::string& id, std::int64_t file_size) {
  auto db = db::open_db();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db::execute(*db, "UPDATE recordings SET file_size = ? WHERE id = ?", file_size, id));
}

void DownloadTest::set_download_url(const std::string& id, const std::string& url) {
  auto db = db::open_db();
  ASSERT_TRUE(db);
  ASSERT_TRUE(db::execute(*db, "UPDATE recordings SET download_url = ? WHERE id = ?", url, id));
}

// Loads, changes one field and writes back, so settings stored by other helpers are kept.
void DownloadTest::set_parallel_downloads(int value) {
  auto db = db::open_db();
  ASSERT_TRUE(db);
  auto settings = db::load_settings(*db);
  ASSERT_TRUE(settings) << settings.error();
  settings->parallel_downloads = value;
  ASSERT_TRUE(db::write_settings(*db, *settings));
}

void DownloadTest::set_pattern(const std::string& folder, const std::string& pattern) {
  auto db = db::open_db();
  ASSERT_TRUE(db);
  auto settings = db::load_settings(*db);
  ASSERT_TRUE(settings) << settings.error();
  settings->download_folder = folder;
  settings->file_naming_pattern = pattern;
  ASSERT_TRUE(db::write_settings(*db, *settings));
}

// A missing row records a failure but returns a default Recording, so callers compare against
// empty fields instead of crashing.
db::Recording DownloadTest::row(const std::string& id) const {
  auto db = db::open_db();
  EXPECT_TRUE(db);
  auto r = db::load_recording(*db, id);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r.value_or(db::Recording{});
}

std::vector<std::string> DownloadTest::log_messages() const {
  auto logs = db::get_app_logs(-1);
  EXPECT_TRUE(logs);
  std::vector<std::string> out;
  // Walks the list backwards to give oldest first, formatting each entry as "level: message".
  for (auto it = logs->rbegin(); it != logs->rend(); ++it)
    out.push_back(it->level + ": " + it->message);
  return out;
}

fs::path DownloadTest::target_of(const std::string& id) const {
  // Adds ".mp4" to the id, matching only the "{id}" pattern from SetUp.
  return folder_ / (id + ".mp4");
}

Status DownloadTest::download_now(const std::string& id) {
  // The sender lives until the call returns and is never used, so the receiver sees no pause while
  // the task runs.
  auto [sender, receiver] = tasks::make_pause_signal();
  return downloader::download_recording(id, manager_, receiver);
}

std::string outcome(const Status& status) {
  return status ? "success" : status.error();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // Creates missing parent folders, then replaces any earlier content with `content`.
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace harvio::testing
