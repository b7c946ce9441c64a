#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"

namespace harvio::testing {

// harvio-test-host as a child process, spoken to in JSON lines.
class HostProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the host with `flags` and `environment` added to the inherited one.
  HostProcess(const std::vector<std::string>& flags,
              const std::map<std::string, std::string>& environment);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Sends {"id":N,"cmd":...,"args":...} and returns N.
  int send(std::string_view cmd, const json::Value& args = json::Value::object());
  void send_raw(const std::string& line);

  // The answer line of call `id` ({"id":N,"ok":...} or {"id":N,"err":...}),
  // keeping every other line for `seen`. None after the time-out.
  std::optional<json::Value> answer(int id, std::chrono::milliseconds timeout = kWait);

  // send, then answer.
  json::Value call(std::string_view cmd, const json::Value& args = json::Value::object(),
                   std::chrono::milliseconds timeout = kWait);

  // The first line not yet taken that matches, reading more while needed.
  std::optional<json::Value> wait_for(const std::function<bool(const json::Value&)>& match,
                                      std::chrono::milliseconds timeout = kWait);

  // Every line read so far, in order (answers included).
  const std::vector<json::Value>& lines() const { return all_; }

  void close_input();
  // The exit code, or -1 when the process did not end in time (it is then killed).
  int wait_exit(std::chrono::milliseconds timeout = kWait);
  std::string stderr_text();
  pid_t pid() const { return pid_; }

  static constexpr std::chrono::milliseconds kWait{15000};

 private:
  bool read_line(Clock::time_point deadline);
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  int next_id_ = 1;
  std::string buffer_;
  std::deque<json::Value> pending_;
  std::vector<json::Value> all_;
};

}  // namespace harvio::testing
