#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "listener/connections.hpp"
#include "listener/threads.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace httplib {
class Server;
}

namespace harvio::listener {

struct ServerOptions {
  ConnectionLimits connections;
  // How long each write of an answer waits for the client.
  std::chrono::milliseconds write_timeout{1'000};
  std::size_t serving_threads = 4;
  ThreadMaker make_thread = make_system_thread;
  // Tests only: see ConnectionWatcher.
  ConnectionWatcher::Taken connection_taken;
};

// The HTTP server under the OAuth listener: httplib's router, parser and
// answer writer over connections that no client can hold.
//
// One watcher thread takes the connections and reads their requests
// without blocking (ConnectionWatcher); a request that has arrived whole
// goes to a serving thread, which parses it from memory and writes the
// answer with "Connection: close" (one request per connection). So a
// connection holds no serving thread while its request arrives, however
// slowly, and a serving thread is busy only for one answer.
class BoundedServer {
 public:
  explicit BoundedServer(ServerOptions options = {});
  ~BoundedServer();  // stop()
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

  // Where the handlers go, before start(). Handlers run on the serving
  // threads, side by side.
  httplib::Server& routes();

  // Binds 127.0.0.1:port with SO_REUSEADDR only (a port in use fails
  // instead of being shared) and a full backlog, then makes the threads: the
  // watcher, and up to `serving_threads` serving threads. A watcher without
  // serving threads serves by itself. Fails with the system's text
  // ("Address already in use (os error 98)", "Resource temporarily
  // unavailable (os error 11)" when not even the watcher can be made),
  // leaving nothing bound and no thread. `stopped` runs on the watcher
  // thread when it takes no more connections.
  Status start(std::uint16_t port, std::function<void()> stopped = {});

  // Stops taking and reading connections, lets answers being written finish
  // (each write waits at most `write_timeout`), closes every other
  // connection, joins every thread and closes the listening socket, so the
  // port is free. Any number of times, from the thread that called start().
  void stop();

 private:
  class Router;

  void watch(const std::function<void()>& stopped);
  void hand_over(ArrivedRequest request);
  void serve(const ArrivedRequest& request);

  ServerOptions options_;
  std::unique_ptr<Router> router_;
  UniqueFd listening_;
  UniqueFd stop_signal_;  // an eventfd that turns readable for good at stop()
  ServingQueue serving_;
  std::thread watcher_;
};

}  // namespace harvio::listener
