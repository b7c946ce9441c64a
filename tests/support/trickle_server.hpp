#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace harvio::testing {

// A raw HTTP server on 127.0.0.1 that answers every request with
// `at_once`, then the bytes of `trickled` one a second, then `rest`, and
// closes the connection. Each connection has its own thread; a trickle ends
// by itself once its bytes are sent, when the client goes away, or when the
// server ends.
class TrickleServer {
 public:
  TrickleServer(std::string at_once, std::string trickled, std::string rest);
  ~TrickleServer();
  TrickleServer(const TrickleServer&) = delete;
  TrickleServer& operator=(const TrickleServer&) = delete;

  // "http://127.0.0.1:PORT"; empty when the server could not listen.
  std::string base_url() const;

 private:
  void accept_connections();
  void answer(int connection);
  // Sleeps for a second in short steps; false when the server is ending.
  bool wait_a_second() const;

  std::string at_once_;
  std::string trickled_;
  std::string rest_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> ending_{false};
  std::vector<std::jthread> connections_;  // used by the accepting thread only
  std::jthread acceptor_;
};

// A complete HTTP/1.1 head for a 200 answer of `body_length` bytes of JSON.
std::string json_head(std::size_t body_length);

}  // namespace harvio::testing
