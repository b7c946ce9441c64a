// Download throughput and CPU time of Harvio against curl's command line, both
// fetching from nginx on 127.0.0.1, with the files and targets (and Harvio's
// data folder) on tmpfs and again on disk:
//   - one file of 1 GiB: download_recording against `curl -o`;
//   - ten files of 100 MiB: the queue with ten slots against
//     `curl --parallel --parallel-max 10`;
//   - 200 files of 10 MiB: the bulk_download command at the limits 1, 3 and 10
//     against `curl --parallel --parallel-max` of the same number;
//   - 2,000 files of 100 KiB: the bulk_download command at the limits 10 and 1
//     against curl, aria2c and wget with as many transfers at a time; then
//     Harvio again while a thread of its side asks for get_dashboard_stats and
//     get_recordings every 20 ms (the longest of each is printed after the
//     table; that run's throughput is not counted).
// Each side runs as a child process, so its CPU time comes from wait4; the
// sides alternate which goes first from round to round. The closing table is
// Markdown, to paste into the design note. Run by hand; it checks nothing.
//
//   download_bench [--rounds N] [--places tmpfs,disk] [--cases one,ten,small,many]
//                  [--limits 1,3,10] [--many-limits 10,1] [--one-mib N] [--ten-mib N]
//                  [--small-mib N] [--small-count N] [--many-kib N] [--many-count N]
//                  [--tmpfs DIR] [--disk DIR]
//
// Needs nginx and curl on PATH; aria2c and wget are measured when they are. It checks the free
// space of both places first (about 2.1 GiB each with the default sizes) and removes every file it
// writes.

#include <fmt/format.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "figures.hpp"
#include "harvio_side.hpp"
#include "nginx_server.hpp"
#include "peers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace harvio::bench;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

struct Options {
  int rounds = 5;
  std::vector<std::string> places = {"tmpfs", "disk"};
  std::vector<std::string> cases = {"one", "ten", "small", "many"};
  std::vector<int> limits = {1, 3, 10};
  std::vector<int> many_limits = {10, 1};
  std::uint64_t one_mib = 1024, ten_mib = 100, small_mib = 10, many_kib = 100;
  int small_count = 200, many_count = 2000;
  fs::path tmpfs_dir = "/dev/shm";
  std::optional<fs::path> disk_dir;
};

// A group of files served together and the cases that fetch them.
struct FileSet {
  std::string prefix;
  int count = 1;
  std::uint64_t bytes_each = 0;
  std::vector<std::string> names() const {
    if (count == 1)
      return {prefix};
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i)
      all.push_back(fmt::format("{}-{}", prefix, i));
    return all;
  }
  std::uint64_t bytes() const { return bytes_each * static_cast<std::uint64_t>(count); }
};

struct Case {
  std::string what;
  HarvioWay way = HarvioWay::one;
  int limit = 1;  // slots of Harvio, transfers at a time of the peers; 0: plain `curl -o`
  std::vector<std::string> peers = {"curl"};
  bool probe = false;
  std::vector<double> harvio_mib_s, harvio_cpu_s, stats_longest_ms, recordings_longest_ms;
  std::map<std::string, std::vector<double>> peer_mib_s, peer_cpu_s;
};

struct Group {
  FileSet files;
  std::vector<Case> cases;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty())
      parts.push_back(part);
  return parts;
}

std::vector<int> limits_of(const std::string& text) {
  std::vector<int> limits;
  for (const auto& l : split(text))
    limits.push_back(std::max(1, std::atoi(l.c_str())));
  return limits;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    const auto number = static_cast<std::uint64_t>(std::max(1LL, std::atoll(value.c_str())));
    if (flag == "--rounds")
      o.rounds = static_cast<int>(number);
    else if (flag == "--places")
      o.places = split(value);
    else if (flag == "--cases")
      o.cases = split(value);
    else if (flag == "--limits")
      o.limits = limits_of(value);
    else if (flag == "--many-limits")
      o.many_limits = limits_of(value);
    else if (flag == "--many-kib")
      o.many_kib = number;
    else if (flag == "--many-count")
      o.many_count = static_cast<int>(number);
    else if (flag == "--one-mib")
      o.one_mib = number;
    else if (flag == "--ten-mib")
      o.ten_mib = number;
    else if (flag == "--small-mib")
      o.small_mib = number;
    else if (flag == "--small-count")
      o.small_count = static_cast<int>(number);
    else if (flag == "--tmpfs")
      o.tmpfs_dir = value;
    else if (flag == "--disk")
      o.disk_dir = value;
    else
      return std::nullopt;
  }
  if (argc % 2 == 0)
    return std::nullopt;
  return o;
}

bool wanted(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

Case make_case(std::string what, HarvioWay way, int limit) {
  Case c;
  c.what = std::move(what);
  c.way = way;
  c.limit = limit;
  return c;
}

Group make_group(std::string prefix, int count, std::uint64_t bytes_each) {
  Group g;
  g.files.prefix = std::move(prefix);
  g.files.count = count;
  g.files.bytes_each = bytes_each;
  return g;
}

// The peers found on PATH among curl, aria2c and wget, curl always.
std::vector<std::string> all_peers() {
  std::vector<std::string> peers = {"curl"};
  for (const char* peer : {"aria2c", "wget"})
    if (on_path(peer))
      peers.emplace_back(peer);
  return peers;
}

std::vector<Group> groups_of(const Options& o) {
  std::vector<Group> groups;
  if (wanted(o.cases, "one")) {
    auto g = make_group("one", 1, o.one_mib * kMiB);
    g.cases.push_back(make_case(fmt::format("1 × {} MiB: download_recording vs curl -o", o.one_mib),
                                HarvioWay::one, 0));
    groups.push_back(std::move(g));
  }
  if (wanted(o.cases, "ten")) {
    auto g = make_group("ten", 10, o.ten_mib * kMiB);
    g.cases.push_back(
        make_case(fmt::format("10 × {} MiB: queue, 10 slots vs curl --parallel-max 10", o.ten_mib),
                  HarvioWay::queue, 10));
    groups.push_back(std::move(g));
  }
  if (wanted(o.cases, "small")) {
    auto g = make_group("small", o.small_count, o.small_mib * kMiB);
    for (int limit : o.limits)
      g.cases.push_back(make_case(fmt::format("{} × {} MiB: bulk_download, limit {} vs curl "
                                              "--parallel-max {}",
                                              o.small_count, o.small_mib, limit, limit),
                                  HarvioWay::bulk, limit));
    groups.push_back(std::move(g));
  }
  if (wanted(o.cases, "many")) {
    auto g = make_group("many", o.many_count, o.many_kib * kKiB);
    for (int limit : o.many_limits) {
      auto c = make_case(fmt::format("{} × {} KiB: bulk_download, limit {} vs {} at a time",
                                     o.many_count, o.many_kib, limit, limit),
                         HarvioWay::bulk, limit);
      c.peers = all_peers();
      c.probe = true;
      g.cases.push_back(std::move(c));
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

// Content that no layer can compress or deduplicate.
void make_file(const fs::path& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::uint64_t state = 0x9E3779B97F4A7C15ULL ^ size;
  for (std::uint64_t written = 0; written < size; written += kMiB) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min(kMiB, size - written)));
  }
}

// One file of content; every name of a set of many is a link to it, so the
// served set costs the space of one file while each side still writes them all.
void serve_files(const fs::path& serve, const FileSet& set) {
  fs::create_directories(serve);
  const auto names = set.names();
  if (set.count == 1) {
    make_file(serve / (names.front() + ".bin"), set.bytes_each);
    return;
  }
  const auto content = fs::path(set.prefix + "-content.bin");
  make_file(serve / content, set.bytes_each);
  for (const auto& name : names)
    fs::create_symlink(content, serve / (name + ".bin"));
}

std::uint64_t fetched_bytes(const fs::path& out) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(out))
    total += entry.file_size();
  return total;
}

// One side of one case ("harvio" or a peer): a clean target folder, the
// child, and its cost.
std::optional<ChildCost> run_side(const fs::path& place, int port, const Group& g, const Case& c,
                                  const std::string& side) {
  fs::remove_all(place / "out");
  fs::remove_all(place / "harvio-data");
  fs::remove(place / "probe.txt");
  fs::create_directories(place / "out");
  ::sync();
  const auto names = g.files.names();
  const auto args =
      side == "harvio" || side == "probe"
          ? harvio_side_command({c.way, place.string(), port, c.limit, side == "probe", names})
          : peer_command(side, {place, port, c.limit, names});
  auto cost = run_child(args);
  if (!cost)
    return cost;
  const auto bytes = fetched_bytes(place / "out");
  if (bytes != g.files.bytes()) {
    std::fprintf(stderr, "%s fetched %llu bytes, expected %llu\n", side.c_str(),
                 static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long long>(g.files.bytes()));
    return std::nullopt;
  }
  return cost;
}

// Harvio first in even rounds, last in odd ones. A case with a probe runs
// Harvio once more with it ("probe"), so that the probe's own queries do not
// weigh on the throughput figures.
std::vector<std::string> sides_of(const Case& c, int round) {
  std::vector<std::string> sides = {"harvio"};
  sides.insert(sides.end(), c.peers.begin(), c.peers.end());
  if (c.probe)
    sides.emplace_back("probe");
  if (round % 2 == 1)
    std::reverse(sides.begin(), sides.end());
  return sides;
}

void note_probe(const fs::path& place, Case& c) {
  const auto probe = read_probe(place.string());
  if (!probe)
    return;
  std::printf("  %-14s longest get_dashboard_stats %.1f ms, get_recordings %.1f ms\n", "",
              probe->stats_longest_ms, probe->recordings_longest_ms);
  c.stats_longest_ms.push_back(probe->stats_longest_ms);
  c.recordings_longest_ms.push_back(probe->recordings_longest_ms);
}

bool run_group(const fs::path& place, Group& g, int rounds) {
  serve_files(place / "serve", g.files);
  NginxServer nginx(place / "nginx", place / "serve");
  if (!nginx.running()) {
    std::fprintf(stderr, "nginx did not start\n");
    return false;
  }
  const double mib = static_cast<double>(g.files.bytes()) / kMiB;
  for (int round = 0; round < rounds; ++round) {
    for (auto& c : g.cases) {
      for (const auto& side : sides_of(c, round)) {
        auto cost = run_side(place, nginx.port(), g, c, side);
        if (!cost)
          return false;
        const double rate = mib / cost->seconds;
        std::printf("  round %d  %-6s %-60s %8.1f MiB/s %7.2f s CPU %7.1f MiB peak\n", round + 1,
                    side.c_str(), c.what.c_str(), rate, cost->cpu_seconds, cost->peak_mib);
        std::fflush(stdout);
        if (side == "harvio") {
          c.harvio_mib_s.push_back(rate);
          c.harvio_cpu_s.push_back(cost->cpu_seconds);
        } else if (side == "probe") {
          note_probe(place, c);
        } else {
          c.peer_mib_s[side].push_back(rate);
          c.peer_cpu_s[side].push_back(cost->cpu_seconds);
        }
      }
    }
  }
  return true;
}

TableRow row_of(const std::string& place, const Case& c) {
  TableRow row{place, c.what, spread_of(c.harvio_mib_s), spread_of(c.harvio_cpu_s), {}, {}};
  for (const auto& [peer, rates] : c.peer_mib_s)
    row.peer_mib_s[peer] = spread_of(rates);
  for (const auto& [peer, cpu] : c.peer_cpu_s)
    row.peer_cpu_s[peer] = spread_of(cpu);
  return row;
}

std::string mount_type(const fs::path& dir) {
  std::ifstream mounts("/proc/mounts");
  std::string device, point, type, rest, best_type = "?";
  std::size_t best = 0;
  const auto path = fs::weakly_canonical(dir).string();
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    const bool under =
        path == point || point == "/" ||
        (path.starts_with(point) && path.size() > point.size() && path[point.size()] == '/');
    if (under && point.size() >= best) {
      best = point.size();
      best_type = type;
    }
  }
  return best_type;
}

std::uint64_t free_bytes(const fs::path& dir) {
  struct statvfs s {};
  if (::statvfs(dir.c_str(), &s) != 0)
    return 0;
  return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

std::uint64_t available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit)
    if (key == "MemAvailable:")
      return kib * 1024;
  return 0;
}

fs::path default_disk_dir() {
  const auto temp = fs::temp_directory_path();
  return mount_type(temp) == "tmpfs" ? fs::path("/var/tmp") : temp;
}

// Room for the largest set served and fetched once, with a margin.
bool has_room(const std::string& place, const fs::path& dir, const std::vector<Group>& groups) {
  std::uint64_t need = 0;
  for (const auto& g : groups)
    need = std::max(need, g.files.bytes() + g.files.bytes_each);
  need += 256 * kMiB;
  const auto free = free_bytes(dir);
  std::printf("%s: %s (%s), %.1f GiB free, %.1f GiB needed\n", place.c_str(), dir.c_str(),
              mount_type(dir).c_str(), static_cast<double>(free) / (1024.0 * kMiB),
              static_cast<double>(need) / (1024.0 * kMiB));
  if (free < need)
    return false;
  if (mount_type(dir) == "tmpfs" && available_memory() < need + 1024 * kMiB) {
    std::printf("%s: only %.1f GiB of memory available\n", place.c_str(),
                static_cast<double>(available_memory()) / (1024.0 * kMiB));
    return false;
  }
  return true;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return fmt::format("{} {} {}", one, five, fifteen);
}

std::string curl_version() {
  std::string line = "curl";
  if (FILE* pipe = ::popen("curl --version", "r")) {
    char buffer[256] = {};
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      line = buffer;
      line = line.substr(0, line.find(" (")) + line.substr(line.find(" libcurl/"));
      line = line.substr(0, line.find(' ', line.find("libcurl/")));
    }
    ::pclose(pipe);
  }
  return line;
}

int run_benchmark(const Options& o) {
  const auto load_before = load_average();
  std::vector<TableRow> table;
  std::vector<ProbeRow> probes;
  int failed = 0;
  for (const auto& place : o.places) {
    const fs::path dir = place == "tmpfs" ? o.tmpfs_dir : o.disk_dir.value_or(default_disk_dir());
    auto groups = groups_of(o);
    if (!has_room(place, dir, groups)) {
      std::printf("%s: skipped, not enough room\n", place.c_str());
      continue;
    }
    const auto work = dir / fmt::format("harvio-download-bench-{}", ::getpid());
    fs::create_directories(work);
    // nginx's workers may run as another user: they must reach the served files.
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (auto& g : groups) {
      const bool ok = run_group(work, g, o.rounds);
      fs::remove_all(work / "serve");
      fs::remove_all(work / "out");
      if (!ok) {
        ++failed;
        break;
      }
      const auto where = fmt::format("{} ({})", dir.string(), mount_type(dir));
      for (const auto& c : g.cases) {
        table.push_back(row_of(where, c));
        if (c.probe)
          probes.push_back(
              {where, c.what, spread_of(c.stats_longest_ms), spread_of(c.recordings_longest_ms)});
      }
    }
    fs::remove_all(work);
    if (failed != 0)
      break;
  }
  std::printf(
      "\nMedians of %d rounds (lowest–highest), sides alternating; %ld cores, load average %s "
      "at the start and %s at the end; %s against nginx on 127.0.0.1.\n\n",
      o.rounds, ::sysconf(_SC_NPROCESSORS_ONLN), load_before.c_str(), load_average().c_str(),
      curl_version().c_str());
  print_table(table);
  print_probe_table(probes);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (is_harvio_side(argc, argv))
    return run_harvio_side(argc, argv);
  const auto options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: download_bench [--rounds N] [--places tmpfs,disk] "
                 "[--cases one,ten,small,many] [--limits 1,3,10] [--many-limits 10,1] "
                 "[--one-mib N] [--ten-mib N] [--small-mib N] [--small-count N] "
                 "[--many-kib N] [--many-count N] [--tmpfs DIR] [--disk DIR]\n");
    return 2;
  }
  return run_benchmark(*options);
}
