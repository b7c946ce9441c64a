#include "peers.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace harvio::bench {

namespace {

std::string address_of(const PeerFetch& fetch, const std::string& name) {
  return fmt::format("http://127.0.0.1:{}/{}.bin", fetch.port, name);
}

// Truncates the list and writes one address per line, in the order of `names`.
std::filesystem::path write_address_list(const PeerFetch& fetch) {
  const auto list = fetch.place / "addresses.txt";
  std::ofstream out(list, std::ios::trunc);
  for (const auto& name : fetch.names)
    out << address_of(fetch, name) << '\n';
  return list;
}

std::vector<std::string> curl_command(const PeerFetch& fetch) {
  std::vector<std::string> args = {"curl", "-s", "-S", "-f", "--no-progress-meter"};
  // A limit of 0 or below leaves out --parallel, so curl fetches the files one after another.
  if (fetch.limit > 0)
    args.insert(args.end(), {"--parallel", "--parallel-max", std::to_string(fetch.limit)});
  // Each name gets its own -o and URL pair, and curl matches each -o to the URL that follows it.
  for (const auto& name : fetch.names) {
    args.push_back("-o");
    args.push_back((fetch.place / "out" / (name + ".bin")).string());
    args.push_back(address_of(fetch, name));
  }
  return args;
}

// -j is the number of concurrent downloads, raised to at least 1. -x 1 allows one connection per
// server.
std::vector<std::string> aria2c_command(const PeerFetch& fetch) {
  return {"aria2c",
          "-q",
          "-j",
          std::to_string(std::max(1, fetch.limit)),
          "-x",
          "1",
          "--file-allocation=none",
          "--allow-overwrite=true",
          "--auto-file-renaming=false",
          "-d",
          (fetch.place / "out").string(),
          "-i",
          write_address_list(fetch).string()};
}

std::vector<std::string> wget_command(const PeerFetch& fetch) {
  const int processes = std::max(1, fetch.limit);
  // This is the ceiling of names divided by processes. For example, 10 names with limit 4 give
  // (10+3)/4 = 3, so xargs runs up to 4 wget calls over 3, 3, 3 and 1 addresses. With no names,
  // share is 0 and max keeps -n at 1.
  const auto share = (fetch.names.size() + static_cast<std::size_t>(processes) - 1) /
                     static_cast<std::size_t>(processes);
  return {"xargs",
          "-a",
          write_address_list(fetch).string(),
          "-P",
          std::to_string(processes),
          "-n",
          std::to_string(std::max<std::size_t>(1, share)),
          "wget",
          "-q",
          "-P",
          (fetch.place / "out").string()};
}

}  // namespace

// Any name other than "aria2c" or "wget" yields the curl command.
std::vector<std::string> peer_command(const std::string& peer, const PeerFetch& fetch) {
  if (peer == "aria2c")
    return aria2c_command(fetch);
  if (peer == "wget")
    return wget_command(fetch);
  return curl_command(fetch);
}

// An unset PATH counts as empty and gives false. Empty entries are skipped, and X_OK requires
// execute permission.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace harvio::bench
