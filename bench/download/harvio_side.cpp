#include "harvio_side.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "downloader/download_task.hpp"
#include "downloader/manager.hpp"
#include "support/json.hpp"

namespace harvio::bench {

namespace {

namespace fs = std::filesystem;

// Counts the downloads that reached an end, and remembers failures.
class EndCounter : public AppHandle {
 public:
  void emit(std::string_view, std::string payload_json) override {
    auto value = json::parse(payload_json);
    if (!value)
      return;
    const auto status = (*value)["status"].get<std::string>();
    if (status != "completed" && status != "failed")
      return;
    std::lock_guard lock(mutex_);
    ended_.insert((*value)["id"].get<std::string>());
    if (status == "failed")
      failures_.push_back((*value)["error_message"].get<std::string>());
    changed_.notify_all();
  }

  // Waits until `count` downloads ended; answers the failure texts.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_.size() >= count; });
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> ended_;
  std::vector<std::string> failures_;
};

Status prepare_store(const fs::path& out, const std::vector<std::string>& names, int port,
                     const fs::path& served) {
  auto db = db::init_db();
  if (!db)
    return fail(db.error());
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(settings.error());
  settings->download_folder = out.string();
  settings->file_naming_pattern = "{id}";
  settings->parallel_downloads = 10;
  if (auto saved = db::write_settings(*db, *settings); !saved)
    return saved;
  if (auto saved = db::save_tokens(*db, "bench-token", "bench-refresh", 4'000'000'000, {}); !saved)
    return saved;
  std::vector<db::Recording> rows;
  for (const auto& name : names) {
    db::Recording r;
    r.id = name;
    r.meeting_id = "8000";
    r.meeting_name = fmt::format("Benchmark {}", name);
    r.start_time = "2024-01-15T10:00:00Z";
    r.file_size = static_cast<std::int64_t>(fs::file_size(served / (name + ".bin")));
    r.recording_type = "shared_screen";
    r.download_status = "pending";
    r.download_url = fmt::format("http://127.0.0.1:{}/{}.bin", port, name);
    rows.push_back(std::move(r));
  }
  return db::insert_recordings(*db, rows);
}

}  // namespace

int run_harvio_side(const std::string& work, const std::string& which, int port) {
  const fs::path root(work);
  const fs::path data = root / "harvio-data";
  fs::remove_all(data);
  fs::create_directories(data);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);

  std::vector<std::string> names;
  if (which == "one") {
    names.emplace_back("one");
  } else {
    for (int i = 0; i < 10; ++i)
      names.push_back(fmt::format("ten-{}", i));
  }
  if (auto ready = prepare_store(root / "out", names, port, root / "serve"); !ready) {
    std::fprintf(stderr, "store: %s\n", ready.error().c_str());
    return 2;
  }

  auto counter = std::make_shared<EndCounter>();
  auto manager = std::make_shared<downloader::DownloadManager>(counter);
  if (which == "one") {
    auto [sender, receiver] = tasks::make_pause_signal();
    auto result = downloader::download_recording("one", manager, receiver);
    if (!result) {
      std::fprintf(stderr, "download: %s\n", result.error().c_str());
      return 1;
    }
    return 0;
  }
  static_cast<void>(downloader::process_queue(manager));
  auto failures = counter->wait_for(names.size());
  for (const auto& text : failures)
    std::fprintf(stderr, "download: %s\n", text.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace harvio::bench
