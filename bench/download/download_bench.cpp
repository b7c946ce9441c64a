// Download throughput of Harvio against curl's command line, both fetching
// from nginx on 127.0.0.1: one file of 1 GiB (download_recording vs
// `curl -o`) and ten files of 100 MiB (the queue with ten slots vs
// `curl --parallel`). Each side runs as a child process, so its CPU time and
// peak memory come from wait4; the sides alternate within every round.
//
//   download_bench [--rounds N]
//
// Needs nginx and curl on PATH and about 4.5 GiB free in the temporary folder.

#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harvio_side.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mib = 0;
  std::uint64_t bytes = 0;
  double mib_per_second() const { return static_cast<double>(bytes) / kMiB / seconds; }
};

// Content that no layer can compress or deduplicate.
void make_file(const fs::path& path, std::uint64_t size) {
  if (fs::exists(path) && fs::file_size(path) == size)
    return;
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

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

pid_t start(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::perror(argv[0]);
    ::_exit(127);
  }
  return pid;
}

// Runs a child to its end; its wall time, CPU time and peak resident memory.
std::optional<Run> measure(const std::vector<std::string>& args) {
  ::sync();
  const auto began = Clock::now();
  pid_t pid = start(args);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid)
    return std::nullopt;
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  auto seconds_of = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", args[0].c_str());
    return std::nullopt;
  }
  return run;
}

struct Setup {
  fs::path work;
  int port = 0;
  std::vector<std::string> ten;
};

std::string url(const Setup& s, const std::string& name) {
  return fmt::format("http://127.0.0.1:{}/{}.bin", s.port, name);
}

std::vector<std::string> curl_command(const Setup& s, const std::vector<std::string>& names) {
  std::vector<std::string> args = {"curl", "-s", "-S", "-f", "--no-progress-meter"};
  if (names.size() > 1) {
    args.insert(args.end(), {"--parallel", "--parallel-max", std::to_string(names.size())});
  }
  for (const auto& name : names) {
    args.push_back("-o");
    args.push_back((s.work / "out" / (name + ".bin")).string());
    args.push_back(url(s, name));
  }
  return args;
}

std::vector<std::string> harvio_command(const Setup& s, const std::string& which) {
  return {"/proc/self/exe", "--harvio-side", s.work.string(), which, std::to_string(s.port)};
}

std::uint64_t fetched_bytes(const Setup& s) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::directory_iterator(s.work / "out"))
    total += entry.file_size();
  return total;
}

std::optional<Run> run_side(const Setup& s, bool harvio, const std::string& which,
                            std::uint64_t expected) {
  fs::remove_all(s.work / "out");
  fs::create_directories(s.work / "out");
  auto run =
      harvio ? measure(harvio_command(s, which))
             : measure(curl_command(s, which == "one" ? std::vector<std::string>{"one"} : s.ten));
  if (!run)
    return run;
  run->bytes = fetched_bytes(s);
  if (run->bytes != expected) {
    std::fprintf(stderr, "fetched %llu bytes, expected %llu\n",
                 static_cast<unsigned long long>(run->bytes),
                 static_cast<unsigned long long>(expected));
    return std::nullopt;
  }
  return run;
}

Run median(std::vector<Run> runs) {
  auto pick = [&](auto field) {
    std::vector<double> values;
    for (const auto& r : runs)
      values.push_back(field(r));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  Run m;
  m.seconds = pick([](const Run& r) { return r.seconds; });
  m.cpu_seconds = pick([](const Run& r) { return r.cpu_seconds; });
  m.peak_mib = pick([](const Run& r) { return r.peak_mib; });
  m.bytes = runs.front().bytes;
  return m;
}

void print_run(const std::string& label, const Run& r) {
  std::printf("  %-22s %8.3f s %9.1f MiB/s %8.3f s CPU %8.1f MiB peak\n", label.c_str(), r.seconds,
              r.mib_per_second(), r.cpu_seconds, r.peak_mib);
}

std::string write_nginx_conf(const Setup& s) {
  const auto conf = s.work / "nginx" / "nginx.conf";
  fs::create_directories(s.work / "nginx" / "temp");
  std::ofstream out(conf);
  out << fmt::format(
      "{0}worker_processes 2;\n"
      "pid {1}/nginx.pid;\n"
      "error_log {1}/error.log;\n"
      "events {{ worker_connections 256; }}\n"
      "http {{\n"
      "  access_log off;\n"
      "  sendfile on;\n"
      "  tcp_nopush on;\n"
      "  default_type application/octet-stream;\n"
      "  client_body_temp_path {1}/temp/body;\n"
      "  proxy_temp_path {1}/temp/proxy;\n"
      "  fastcgi_temp_path {1}/temp/fastcgi;\n"
      "  uwsgi_temp_path {1}/temp/uwsgi;\n"
      "  scgi_temp_path {1}/temp/scgi;\n"
      "  server {{ listen 127.0.0.1:{2}; root {3}; }}\n"
      "}}\n",
      ::geteuid() == 0 ? "user root;\n" : "", (s.work / "nginx").string(), s.port,
      (s.work / "serve").string());
  return conf.string();
}

int run_benchmark(int rounds) {
  Setup s;
  s.work = fs::temp_directory_path() / fmt::format("harvio-download-bench-{}", ::getpid());
  fs::create_directories(s.work / "serve");
  fs::permissions(s.work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  std::printf("making the files in %s\n", s.work.c_str());
  make_file(s.work / "serve" / "one.bin", 1024 * kMiB);
  for (int i = 0; i < 10; ++i) {
    s.ten.push_back(fmt::format("ten-{}", i));
    make_file(s.work / "serve" / (s.ten.back() + ".bin"), 100 * kMiB);
  }

  s.port = free_port();
  const auto conf = write_nginx_conf(s);
  pid_t nginx = start({"nginx", "-p", (s.work / "nginx").string(), "-e",
                       (s.work / "nginx" / "error.log").string(), "-c", conf, "-g", "daemon off;"});
  for (int i = 0; i < 100 && !accepts(s.port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!accepts(s.port)) {
    std::fprintf(stderr, "nginx did not start\n");
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    return 1;
  }
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  ::setenv("no_proxy", "127.0.0.1", 1);

  struct Case {
    std::string name;
    std::string which;
    std::uint64_t bytes;
    std::vector<Run> harvio, curl;
  };
  std::vector<Case> cases = {{"one file of 1 GiB", "one", 1024 * kMiB, {}, {}},
                             {"ten files of 100 MiB", "ten", 1000 * kMiB, {}, {}}};
  int failed = 0;
  for (int round = 0; round < rounds && failed == 0; ++round) {
    std::printf("round %d\n", round + 1);
    for (auto& c : cases) {
      // Alternate which side goes first, so neither always meets a warm or a
      // cold cache.
      for (int turn = 0; turn < 2; ++turn) {
        bool harvio = (turn == 0) == (round % 2 == 0);
        auto run = run_side(s, harvio, c.which, c.bytes);
        if (!run) {
          ++failed;
          break;
        }
        print_run(fmt::format("{} {}", harvio ? "harvio" : "curl", c.which), *run);
        (harvio ? c.harvio : c.curl).push_back(*run);
      }
    }
  }
  ::kill(nginx, SIGTERM);
  ::waitpid(nginx, nullptr, 0);
  if (failed == 0) {
    std::printf("\nmedians of %d rounds\n", rounds);
    for (auto& c : cases) {
      auto h = median(c.harvio);
      auto k = median(c.curl);
      std::printf("%s\n", c.name.c_str());
      print_run("harvio", h);
      print_run("curl", k);
      std::printf("  ratio harvio/curl: throughput %.3f, CPU time %.3f, peak memory %.3f\n",
                  h.mib_per_second() / k.mib_per_second(), h.cpu_seconds / k.cpu_seconds,
                  h.peak_mib / k.peak_mib);
    }
  }
  fs::remove_all(s.work);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--harvio-side") == 0)
    return harvio::bench::run_harvio_side(argv[2], argv[3], std::atoi(argv[4]));
  int rounds = 3;
  if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0)
    rounds = std::max(1, std::atoi(argv[2]));
  return run_benchmark(rounds);
}
