// Store figures for a catalogue of 100,000 rows: get_recordings with its JSON
// text, get_dashboard_stats, and inserting 10,000 new rows one commit each.
// Runs in a scratch data folder (under TMPDIR, or the folder given as the
// first argument) and removes it afterwards.

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/records.hpp"
#include "db/statement.hpp"
#include "db/stats.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using harvio::db::Recording;

constexpr int catalogue_rows = 100'000;
constexpr int new_rows = 10'000;

std::vector<Recording> make_rows(int first, int count) {
  static constexpr std::string_view statuses[] = {"completed", "pending", "failed", "paused",
                                                  "downloading"};
  std::vector<Recording> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) {
    const std::string id = fmt::format("file-{:07}", i);
    rows.push_back(Recording{
        id, fmt::format("{}", 80000000000 + i / 4), fmt::format("Weekly \"sync\" #{}", i / 4),
        "host@example.com",
        fmt::format("2024-{:02}-{:02}T{:02}:00:00Z", 1 + i % 12, 1 + i % 28, i % 24), 30 + i % 90,
        1'000'000 + static_cast<std::int64_t>(i) * 977, "MP4",
        std::string(statuses[static_cast<std::size_t>(i) % 5]), (i % 5 == 0) ? 100.0 : 0.0,
        (i % 5 == 0) ? std::optional<std::string>(fmt::format("/home/u/Downloads/{}.mp4", id))
                     : std::nullopt,
        fmt::format("https://zoom.example/rec/download/{}", id)});
  }
  return rows;
}

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double best = 0;
  double median = 0;
};

template <class Body>
Figures measure(int repeats, Body&& body) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(millis(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

bool check(const harvio::Status& status, const char* what) {
  if (!status)
    std::fprintf(stderr, "%s failed: %s\n", what, status.error().c_str());
  return status.has_value();
}

int run() {
  auto db = harvio::db::init_db();
  if (!check(db ? harvio::Status{} : harvio::fail(db.error()), "init_db"))
    return 1;

  const auto catalogue = make_rows(0, catalogue_rows);
  const auto fill_start = Clock::now();
  if (!check(harvio::db::execute(*db, "BEGIN"), "BEGIN") ||
      !check(harvio::db::insert_recordings(*db, catalogue), "filling the catalogue") ||
      !check(harvio::db::execute(*db, "COMMIT"), "COMMIT"))
    return 1;
  fmt::print("catalogue of {} rows filled in one transaction: {:.0f} ms\n", catalogue_rows,
             millis(Clock::now() - fill_start));

  std::size_t json_bytes = 0;
  const auto listing = measure(5, [&] {
    auto rows = harvio::db::get_recordings();
    if (!rows)
      return;
    harvio::json::Value answer = harvio::json::Value::array();
    for (const auto& row : *rows)
      answer.push_back(harvio::db::to_json(row));
    json_bytes = harvio::json::write(answer).size();
  });
  fmt::print(
      "get_recordings, query and JSON text ({} rows, {:.1f} MB): best {:.1f} ms, median {:.1f} "
      "ms\n",
      catalogue_rows, static_cast<double>(json_bytes) / 1e6, listing.best, listing.median);

  const auto stats = measure(20, [] { (void)harvio::db::get_dashboard_stats(); });
  fmt::print("get_dashboard_stats: best {:.1f} ms, median {:.1f} ms\n", stats.best, stats.median);

  const auto fresh = make_rows(catalogue_rows, new_rows);
  const auto insert_start = Clock::now();
  if (!check(harvio::db::insert_recordings(*db, fresh), "insert_recordings"))
    return 1;
  const double insert_ms = millis(Clock::now() - insert_start);
  fmt::print("insert_recordings of {} new rows, one commit each: {:.0f} ms ({:.3f} ms a row)\n",
             new_rows, insert_ms, insert_ms / new_rows);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string scratch = (base / "harvio-store-bench-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // Keep every path of the run inside the scratch folder.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
    ::setenv(name, scratch.c_str(), 1);
  fmt::print("data folder: {}\n", scratch);
  const int code = run();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return code;
}
