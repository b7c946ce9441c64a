#pragma once

#include <sys/types.h>

#include <filesystem>

namespace harvio::bench {

// nginx on 127.0.0.1 serving one folder, with a configuration, pid file and
// logs of its own under `work`. Stopped when destroyed.
class NginxServer {
 public:
  NginxServer(const std::filesystem::path& work, const std::filesystem::path& root);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // False when nginx did not accept connections within 5 s.
  bool running() const { return running_; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool running_ = false;
};

}  // namespace harvio::bench
