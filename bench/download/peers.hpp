#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harvio::bench {

// The programs Harvio is measured beside, each fetching the same files into
// `place`/out from nginx on 127.0.0.1.
//   curl:   one process, `--parallel --parallel-max LIMIT` (plain `-o` for limit 0);
//   aria2c: one process, `-j LIMIT` over an input list;
//   wget:   LIMIT processes (xargs -P), each fetching its share of the list in turn.
struct PeerFetch {
  std::filesystem::path place;
  int port = 0;
  int limit = 0;
  std::vector<std::string> names;  // files under serve/, without ".bin"
};

// The command line of `peer` ("curl", "aria2c" or "wget"); writes the address
// list the command reads under `place` where it needs one.
std::vector<std::string> peer_command(const std::string& peer, const PeerFetch& fetch);

// Whether `program` is on PATH.
bool on_path(const std::string& program);

}  // namespace harvio::bench
