// Store figures: the get_recordings answer's text at 10,000 and 100,000 rows,
// get_dashboard_stats at 100,000, and one insert_recordings call of many new
// rows (a first synchronisation's listing) while another thread asks for
// get_dashboard_stats every 20 ms, as the page does while a synchronisation
// runs. Runs in a scratch data folder (under TMPDIR, or the folder given with
// --dir) and removes it afterwards.
//
//   harvio_store_bench [--dir FOLDER] [--insert N,N,...]   (default 20000)

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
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

// Rows in the first fill; the listing is timed at this size and then at large_catalogue.
constexpr int small_catalogue = 10'000;
constexpr int large_catalogue = 100'000;

// Builds the rows numbered first to first+count-1, each field derived from its number. Ids are
// seven-digit zero-padded, so disjoint ranges never share an id. Each four consecutive numbers
// share a meeting id and name, and the name holds quotation marks that the answer text has to
// escape. Status cycles through the five entries, and only numbers with i % 5 == 0 ("completed")
// get progress 100 and a local path. For example, i = 6 gives meeting 80000000001 and "pending".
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

// Converts a steady-clock span to fractional milliseconds.
double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double best = 0;
  double median = 0;
};

// Runs body `repeats` times, timing each run. After sorting, best is the shortest time and median
// is the element at size/2, which is the upper middle for an even count (index 10 of 20). repeats
// must be at least 1, since front() of an empty vector is undefined.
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

// On failure, prints the step's label and error text to stderr. Returns whether the step
// succeeded.
bool check(const harvio::Status& status, const char* what) {
  if (!status)
    std::fprintf(stderr, "%s failed: %s\n", what, status.error().c_str());
  return status.has_value();
}

// The text of the get_recordings command's answer, as the host receives it.
std::size_t recordings_answer_bytes() {
  // A failed get_recordings counts as 0 bytes, so the run goes on and prints 0.0 MB.
  auto text = harvio::db::get_recordings();
  return text ? text->size() : 0;
}

// Fills the catalogue up to `rows` in one transaction, from `*filled` rows.
bool fill_catalogue(harvio::db::Connection& db, int* filled, int rows) {
  // rows must be at least *filled. The new rows continue the numbering from *filled, so their ids
  // follow the rows already stored.
  const auto more = make_rows(*filled, rows - *filled);
  // BEGIN and COMMIT wrap the single insert_recordings call, so the whole fill is committed once.
  if (!check(harvio::db::execute(db, "BEGIN"), "BEGIN"))
    return false;
  if (!check(harvio::db::insert_recordings(db, more), "filling the catalogue"))
    return false;
  *filled = rows;
  return check(harvio::db::execute(db, "COMMIT"), "COMMIT");
}

// The answer's query alone: its rows stepped through and nothing read.
void step_the_query() {
  // Each timed run opens its own connection, so opening is part of the measured time. If opening
  // fails, the run returns at once.
  auto db = harvio::db::open_db();
  if (!db)
    return;
  auto rows = harvio::db::Statement::prepare(
      *db, "SELECT " + harvio::db::column_list(harvio::db::recording_columns) +
               " FROM recordings ORDER BY start_time DESC");
  // Steps until step() yields false or an error (value_or(false)) and reads no column. Comparing
  // this with the listing separates building the text from running the query.
  while (rows && rows->step().value_or(false)) {
  }
}

// bytes keeps the size from the last timed run. MB here means 1e6 bytes.
void print_listing(int rows, int repeats) {
  std::size_t bytes = 0;
  const auto listing = measure(repeats, [&] { bytes = recordings_answer_bytes(); });
  const auto query = measure(repeats, step_the_query);
  fmt::print(
      "get_recordings answer text ({} rows, {:.1f} MB): best {:.1f} ms, median {:.1f} ms; "
      "the query alone: best {:.1f} ms, median {:.1f} ms\n",
      rows, static_cast<double>(bytes) / 1e6, listing.best, listing.median, query.best,
      query.median);
}

// get_dashboard_stats every 20 ms on its own connection until `done`.
struct Probe {
  // Number of get_dashboard_stats calls made while the insert ran.
  int calls = 0;
  double longest_ms = 0;
  double median_ms = 0;
};

// Times each call, then sleeps until 20 ms after that call began, so a call slower than 20 ms is
// followed at once by the next. done is checked only between calls. If done is already set before
// the first call, the vector is empty and a zeroed Probe is returned. Otherwise longest is the
// last sorted time and median is at size/2.
Probe probe_until(const std::atomic<bool>& done) {
  std::vector<double> times;
  while (!done) {
    const auto start = Clock::now();
    (void)harvio::db::get_dashboard_stats();
    times.push_back(millis(Clock::now() - start));
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20));
  }
  std::sort(times.begin(), times.end());
  if (times.empty())
    return {};
  return {static_cast<int>(times.size()), times.back(), times[times.size() / 2]};
}

bool print_insert(harvio::db::Connection& db, int first, int count) {
  // Rows numbered from first are ids not yet in the table. Unlike fill_catalogue, no BEGIN is
  // issued around this insert.
  const auto fresh = make_rows(first, count);
  std::atomic<bool> done = false;
  Probe probe;
  // The prober starts before the timed insert and stops only after it, so its calls overlap the
  // whole insert.
  std::jthread prober([&] { probe = probe_until(done); });
  const auto start = Clock::now();
  const auto inserted = harvio::db::insert_recordings(db, fresh);
  // The insert time is taken before done is set, so it excludes the wait for the prober's last
  // call.
  const double insert_ms = millis(Clock::now() - start);
  done = true;
  // Joining before probe is read makes the thread's result visible. The check on the insert comes
  // after the join, so a failed insert still stops the thread first.
  prober.join();
  if (!check(inserted, "insert_recordings"))
    return false;
  const auto idle = measure(5, [] { (void)harvio::db::get_dashboard_stats(); });
  // The per-row figure divides by count. count is positive because counts_of drops values of zero
  // and below, and the default is 20000.
  fmt::print(
      "insert_recordings of {} new rows in one call: {:.0f} ms ({:.4f} ms a row); "
      "get_dashboard_stats meanwhile: {} calls, longest {:.1f} ms, median {:.1f} ms "
      "(afterwards, alone: median {:.1f} ms)\n",
      count, insert_ms, insert_ms / count, probe.calls, probe.longest_ms, probe.median_ms,
      idle.median);
  return true;
}

// The order is: fill to 10,000 and time the listing 20 times, then add 90,000 rows and time it 5
// times, then time the stats 20 times, then run each insert count. It returns 1 at the first
// failure.
int run(const std::vector<int>& inserts) {
  auto db = harvio::db::init_db();
  // Turns init_db's result into a Status so check can report it like the other steps.
  if (!check(db ? harvio::Status{} : harvio::fail(db.error()), "init_db"))
    return 1;
  int filled = 0;
  if (!fill_catalogue(*db, &filled, small_catalogue))
    return 1;
  print_listing(small_catalogue, 20);
  if (!fill_catalogue(*db, &filled, large_catalogue))
    return 1;
  print_listing(large_catalogue, 5);

  const auto stats = measure(20, [] { (void)harvio::db::get_dashboard_stats(); });
  fmt::print("get_dashboard_stats ({} rows): best {:.1f} ms, median {:.1f} ms\n", large_catalogue,
             stats.best, stats.median);

  // filled grows by each count, so successive inserts use new ids. With --insert 20000,5000 the
  // rows are 100000–119999 and then 120000–124999.
  for (int count : inserts) {
    if (!print_insert(*db, filled, count))
      return 1;
    filled += count;
  }
  return 0;
}

// Splits on commas and keeps only positive atoi values. Non-numbers parse as 0 and are dropped, so
// "5,x,-3,7" gives {5, 7}. If nothing is kept, run performs no insert.
std::vector<int> counts_of(const std::string& text) {
  std::vector<int> counts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (const int n = std::atoi(part.c_str()); n > 0)
      counts.push_back(n);
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = fs::temp_directory_path();
  std::vector<int> inserts = {20'000};
  // Flags are read in pairs. An unknown flag sets argc to 0, which ends the loop and makes the
  // even-count test below print the usage.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--dir")
      base = fs::absolute(argv[i + 1]);  // the data home is taken only when absolute
    else if (flag == "--insert")
      inserts = counts_of(argv[i + 1]);
    else
      argc = 0;
  }
  // The usage is printed for an even argc, meaning a flag without its value or an unknown flag.
  // For example, "--dir" alone gives argc 2.
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: harvio_store_bench [--dir FOLDER] [--insert N,N,...]\n");
    return 2;
  }
  std::string scratch = (base / "harvio-store-bench-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which works because std::string::data() is
  // writable.
  if (::mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // Keep every path of the run inside the scratch folder.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
    ::setenv(name, scratch.c_str(), 1);
  fmt::print("data folder: {}\n", scratch);
  const int code = run(inserts);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing, so run's code is still returned.
  fs::remove_all(scratch, ignored);
  return code;
}
