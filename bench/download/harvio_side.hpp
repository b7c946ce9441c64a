#pragma once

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
  std::vector<std::string> names;  // files under serve/, without ".bin"
};

// The arguments that make this program run `job` in a child of its own, and
// the job read back from them in the child.
std::vector<std::string> harvio_side_command(const HarvioJob& job);
bool is_harvio_side(int argc, char** argv);

// Runs in the child: a fresh data home under the place, the catalogue rows of
// the files, their download. Answers the process exit code.
int run_harvio_side(int argc, char** argv);

}  // namespace harvio::bench
