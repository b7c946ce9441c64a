/*
 * Runs Harvio's own download code in a child process of the benchmark. The parent builds a command
 * line that re-executes this same program with a marker flag, and the child reads the job back
 * from its arguments. The child then sets up a fresh data folder under the place and fills the
 * store with settings, tokens and one pending recording per served file. It downloads them in one
 * of three ways while an app handle counts completion and failure events, so the child can wait
 * until every file has ended. An optional probe thread times two store queries meanwhile and
 * leaves its longest times in a file that the parent reads afterwards.
 */
#include "harvio_side.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "commands/download_commands.hpp"
#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/stats.hpp"
#include "db/tokens.hpp"
#include "downloader/download_task.hpp"
#include "downloader/manager.hpp"
#include "support/json.hpp"

namespace harvio::bench {

namespace {

namespace fs = std::filesystem;

// Must be argv[1] of the child, and is_harvio_side checks for it there.
constexpr const char* kFlag = "--harvio-side";

// Counts the downloads that reached an end, and remembers failures.
class EndCounter : public AppHandle {
 public:
  // Payloads that do not parse, or whose status is neither completed nor failed, are ignored.
  void emit(std::string_view, std::string payload_json) override {
    auto value = json::parse(payload_json);
    if (!value)
      return;
    const auto status = (*value)["status"].get<std::string>();
    if (status != "completed" && status != "failed")
      return;
    std::lock_guard lock(mutex_);
    // Ids go into a set, so repeated end events for one download count once.
    ended_.insert((*value)["id"].get<std::string>());
    if (status == "failed")
      failures_.push_back((*value)["error_message"].get<std::string>());
    changed_.notify_all();
  }

  // Waits until `count` downloads ended; answers the failure texts.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // There is no time limit, so this returns only once `count` distinct ids have ended. It
    // returns a copy of the failure texts, taken under the lock.
    changed_.wait(lock, [&] { return ended_.size() >= count; });
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> ended_;
  std::vector<std::string> failures_;
};

const char* way_name(HarvioWay way) {
  switch (way) {
    case HarvioWay::one:
      return "one";
    case HarvioWay::queue:
      return "queue";
    case HarvioWay::bulk:
      return "bulk";
  }
  // Reached only for a value outside the three enumerators.
  return "one";
}

// Inverse of way_name; any unknown name falls back to one.
HarvioWay way_of(const std::string& name) {
  if (name == "queue")
    return HarvioWay::queue;
  if (name == "bulk")
    return HarvioWay::bulk;
  return HarvioWay::one;
}

Status prepare_store(const HarvioJob& job) {
  const fs::path place(job.place);
  auto db = db::init_db();
  if (!db)
    return fail(db.error());
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(settings.error());
  // Downloads land in out/, where the parent sums file sizes against the expected total.
  settings->download_folder = (place / "out").string();
  settings->file_naming_pattern = "{id}";
  settings->parallel_downloads = job.limit;
  settings->auto_sync_interval = "off";
  if (auto saved = db::write_settings(*db, *settings); !saved)
    return saved;
  if (auto saved = db::save_tokens(*db, "bench-token", "bench-refresh", 4'000'000'000, {}); !saved)
    return saved;
  std::vector<db::Recording> rows;
  for (const auto& name : job.names) {
    db::Recording r;
    r.id = name;
    r.meeting_id = "8000";
    r.meeting_name = fmt::format("Benchmark {}", name);
    r.start_time = "2024-01-15T10:00:00Z";
    // file_size follows the symlink, so each row gets the size of the shared content file.
    r.file_size = static_cast<std::int64_t>(fs::file_size(place / "serve" / (name + ".bin")));
    r.recording_type = "shared_screen";
    r.download_status = "pending";
    // Each recording points at the nginx instance serving that place, on the given port.
    r.download_url = fmt::format("http://127.0.0.1:{}/{}.bin", job.port, name);
    rows.push_back(std::move(r));
  }
  return db::insert_recordings(*db, rows);
}

double millis_of(const std::function<void()>& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The page's two refreshes, every 20 ms until stopped; writes the longest of each.
class Probe {
 public:
  // thread_ is declared last, so every other member already exists when the thread starts.
  explicit Probe(fs::path file) : file_(std::move(file)) {
    thread_ = std::jthread([this] { run(); });
  }
  ~Probe() {
    // The stop flag is set and the thread joined before the two doubles are read, because only the
    // probe thread writes them and they are not atomic.
    stop_ = true;
    thread_.join();
    std::ofstream(file_) << stats_ms_ << ' ' << recordings_ms_ << '\n';
  }

 private:
  void run() {
    while (!stop_) {
      // The deadline is fixed before the calls. If the calls take longer than 20 ms, sleep_until
      // returns at once.
      const auto tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      stats_ms_ = std::max(stats_ms_, millis_of([] { (void)db::get_dashboard_stats(); }));
      recordings_ms_ = std::max(recordings_ms_, millis_of([] { (void)db::get_recordings(); }));
      std::this_thread::sleep_until(tick);
    }
  }

  fs::path file_;
  std::atomic<bool> stop_ = false;
  double stats_ms_ = 0;
  double recordings_ms_ = 0;
  std::jthread thread_;
};

int report(const std::vector<std::string>& failures) {
  for (const auto& text : failures)
    std::fprintf(stderr, "download: %s\n", text.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace

std::vector<std::string> harvio_side_command(const HarvioJob& job) {
  // Linux's /proc/self/exe makes the child run this same binary. The six fixed arguments after it
  // must stay in the order run_harvio_side reads them, with names starting at argv[7].
  std::vector<std::string> args = {"/proc/self/exe",         kFlag,
                                   way_name(job.way),        job.place,
                                   std::to_string(job.port), std::to_string(job.limit),
                                   job.probe ? "probe" : "-"};
  args.insert(args.end(), job.names.begin(), job.names.end());
  return args;
}

bool is_harvio_side(int argc, char** argv) {
  // Seven arguments guarantee that argv[1] through argv[6] exist.
  return argc >= 7 && std::strcmp(argv[1], kFlag) == 0;
}

int run_harvio_side(int argc, char** argv) {
  // atoi turns an unreadable port or limit into 0.
  HarvioJob job{way_of(argv[2]),
                argv[3],
                std::atoi(argv[4]),
                std::atoi(argv[5]),
                std::strcmp(argv[6], "probe") == 0,
                {}};
  for (int i = 7; i < argc; ++i)
    job.names.emplace_back(argv[i]);

  const fs::path data = fs::path(job.place) / "harvio-data";
  fs::remove_all(data);
  fs::create_directories(data);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  if (auto ready = prepare_store(job); !ready) {
    std::fprintf(stderr, "store: %s\n", ready.error().c_str());
    return 2;
  }

  // Declared before the counter and the manager, so it is destroyed after them, once report has
  // returned. Its destructor then stops the thread and writes probe.txt.
  std::optional<Probe> probe;
  if (job.probe)
    probe.emplace(fs::path(job.place) / "probe.txt");
  auto counter = std::make_shared<EndCounter>();
  auto manager = std::make_shared<downloader::DownloadManager>(counter);
  switch (job.way) {
    case HarvioWay::one: {
      auto [sender, receiver] = tasks::make_pause_signal();
      auto result = downloader::download_recording(job.names.front(), manager, receiver);
      // This case reports from the returned result, not from the counter.
      return report(result ? std::vector<std::string>{} : std::vector{result.error()});
    }
    case HarvioWay::queue:
      // The result is discarded; the counter wait below decides when the run ends.
      static_cast<void>(downloader::process_queue(manager));
      break;
    case HarvioWay::bulk:
      if (auto started = commands::bulk_download(job.names, manager); !started)
        return report({started.error()});
      break;
  }
  // Waits for as many distinct ends as there are names. The exit code is 1 if any download failed.
  return report(counter->wait_for(job.names.size()));
}

std::optional<ProbeFigures> read_probe(const std::string& place) {
  std::ifstream in(fs::path(place) / "probe.txt");
  ProbeFigures figures;
  // Gives nothing when probe.txt is missing or does not hold two numbers.
  if (!(in >> figures.stats_longest_ms >> figures.recordings_longest_ms))
    return std::nullopt;
  return figures;
}

}  // namespace harvio::bench
