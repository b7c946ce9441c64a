/*
 * Runs a program found on PATH in a forked child and waits for it with wait4. The kernel's
 * resource usage for that one child gives its CPU time and peak resident size, and wall-clock time
 * is measured around the fork and the wait.
 */
#include "child_process.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace harvio::bench {

pid_t start_child(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // execvp returns only on failure, so this prints why the program could not be started.
    std::perror(argv[0]);
    ::_exit(127);
  }
  return pid;
}

std::optional<ChildCost> run_child(const std::vector<std::string>& args) {
  using Clock = std::chrono::steady_clock;
  // Taken before the fork, so the elapsed time includes process start-up.
  const auto began = Clock::now();
  pid_t pid = start_child(args);
  if (pid < 0)
    return std::nullopt;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid)
    return std::nullopt;
  ChildCost cost;
  cost.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  auto seconds_of = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  cost.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  // On Linux ru_maxrss is in KiB, so 204800 becomes 200 MiB.
  cost.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s (status %d)\n", args[0].c_str(), status);
    return std::nullopt;
  }
  return cost;
}

}  // namespace harvio::bench
