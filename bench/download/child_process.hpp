#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace harvio::bench {

// What one child process cost, from wait4.
struct ChildCost {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system
  double peak_mib = 0;
};

// Starts a program found on PATH with these arguments; answers its pid.
pid_t start_child(const std::vector<std::string>& args);

// Runs a child to its end. None when it could not be waited for or did not
// exit with 0 (the reason goes to stderr).
std::optional<ChildCost> run_child(const std::vector<std::string>& args);

}  // namespace harvio::bench
