#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace harvio::zoom {

// The HTTP server under the OAuth listener: httplib's parser and answer
// writer, with connections that no client can hold.
//
// - One request per connection, answered with "Connection: close".
// - The request (head and body) must arrive whole within
//   `request_deadline` of the moment its connection is taken up, and may
//   not exceed `request_limit` bytes; an idle, half-sent or trickling
//   connection is dropped when either runs out.
// - `connections_at_once` connections are served at the same time; later
//   ones wait in accept order for a free slot.
// - `abort_reads()` ends every read at once, those to come included; an
//   answer already being written still goes out (each write waits at most
//   `write_timeout` for the client), so a stop never cuts the success page.
class BoundedServer final : public httplib::Server {
 public:
  struct Limits {
    std::size_t connections_at_once = 32;
    std::size_t request_limit = 64 * 1024;
    std::chrono::milliseconds request_deadline{10'000};
    std::chrono::milliseconds write_timeout{1'000};
  };

  BoundedServer();  // the limits above
  explicit BoundedServer(Limits limits);
  ~BoundedServer() override;
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

  // bind_to_port on the IPv4 loopback address, with a backlog long enough
  // for a burst of connections (the library's is 5, and a connection past
  // it waits a second for the system to retry).
  bool bind_loopback(int port);
  // Any thread, any number of times.
  void abort_reads();
  // Closes the bound socket of a server whose listen loop never ran (the
  // library's destructor leaves it open, and the port with it).
  void close_unserved();

 private:
  bool process_and_close_socket(socket_t sock) override;

  Limits limits_;
  int abort_signal_;  // an eventfd that turns readable for good at abort_reads()
};

}  // namespace harvio::zoom
