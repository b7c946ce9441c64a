#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harvio::bench {

// How the Harvio side fetches its files.
enum class HarvioWay {
  one,    // download_recording of the one file
  queue,  // process_queue with `limit` slots
  bulk,   // the bulk_download command with `limit` slots
};

struct HarvioJob {
  HarvioWay way = HarvioWay::one;
  std::string place;  // folder holding serve/, out/ and the data home
  int port = 0;
  int limit = 1;
  // Asks get_dashboard_stats and get_recordings every 20 ms on a thread of
  // its own while the files download, as the page's main thread would, and
  // writes the longest of each (ms) to `place`/probe.txt.
  bool probe = false;
  std::vector<std::string> names;  // files under serve/, without ".bin"
};

// The arguments that make this program run `job` in a child of its own, and
// the job read back from them in the child.
std::vector<std::string> harvio_side_command(const HarvioJob& job);
bool is_harvio_side(int argc, char** argv);

// Runs in the child: a fresh data home under the place, the catalogue rows of
// the files, their download. Answers the process exit code.
int run_harvio_side(int argc, char** argv);

// The longest calls the probe wrote, in ms; none without a probe file.
struct ProbeFigures {
  double stats_longest_ms = 0;
  double recordings_longest_ms = 0;
};
std::optional<ProbeFigures> read_probe(const std::string& place);

}  // namespace harvio::bench
