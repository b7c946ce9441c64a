#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "http/client.hpp"

namespace harvio::test {

// An httplib server (plain or TLS) on 127.0.0.1 with a port chosen by the
// system, serving on its own thread until the object ends. Register handlers
// through server() before the first request.
template <typename Server>
class LocalHttpServer {
 public:
  template <typename... Args>
  explicit LocalHttpServer(Args&&... args) : server_(std::forward<Args>(args)...) {}

  ~LocalHttpServer() {
    http::close_idle_connections();  // else a kept connection holds a worker until its keep-alive
                                     // ends
    server_.stop();
    if (thread_.joinable())
      thread_.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  Server& server() { return server_; }

  // Binds and starts serving; false when that failed.
  bool start() {
    if (!server_.is_valid())
      return false;
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
      return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that came before the loop runs would be lost.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_.is_running();
  }

  int port() const { return port_; }

 private:
  Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace harvio::test
