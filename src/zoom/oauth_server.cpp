/*
 * Runs httplib's request parsing over sockets whose reads share one deadline, one byte cap and one
 * abort signal. BoundedServer overrides process_and_close_socket, so each accepted socket gets a
 * fresh ConnectionStream and a single process_request call, then is shut down and closed. The
 * eventfd made in the constructor is shared by every stream: once abort_reads makes it readable,
 * every pending and later read's poll sees it. wait_until_ready is the single wait behind both
 * reads and writes.
 */
#include "zoom/oauth_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace harvio::zoom {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `sock` is ready for `events`. False when `deadline` passes
// first or `abort_signal` (skipped when negative) turns readable.
bool wait_until_ready(int sock, short events, Clock::time_point deadline, int abort_signal) {
  for (;;) {
    // Rounded up, so less than a millisecond left still polls for 1 ms instead of spinning with a
    // zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    // poll ignores an entry with a negative descriptor, so an abort_signal of -1 watches only the
    // socket.
    pollfd watched[2] = {{sock, events, 0}, {abort_signal, POLLIN, 0}};
    const int ready = ::poll(watched, 2, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    if (ready < 0 && errno != EINTR)
      return false;
    if (ready <= 0)
      continue;
    // Checked before the socket, so an abort wins even when data is waiting.
    if (watched[1].revents != 0)
      return false;
    if (watched[0].revents != 0)
      return true;
  }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int got = peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length);
  // On failure, or for a non-IPv4 address, ip and port stay as the caller passed them.
  if (got != 0 || address.ss_family != AF_INET)
    return;
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text)) == nullptr)
    return;
  ip = text;
  port = ntohs(v4->sin_port);
}

// One connection as httplib's parser reads it: every read shares the
// request's deadline and byte limit and ends at the server's abort; writes
// wait only for the client.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int sock, int abort_signal, const BoundedServer::Limits& limits)
      : sock_(sock),
        abort_signal_(abort_signal),
        limits_(limits),
        deadline_(Clock::now() + limits.request_deadline) {}

  bool is_readable() const override {
    return wait_until_ready(sock_, POLLIN, deadline_, abort_signal_);
  }
  bool is_writable() const override {
    // Each write gets a fresh timeout and no abort signal, so abort_reads never cuts an answer in
    // progress.
    return wait_until_ready(sock_, POLLOUT, Clock::now() + limits_.write_timeout, -1);
  }

  ssize_t read(char* ptr, size_t size) override {
    // Clamps to the bytes still allowed; once request_limit is reached, size is 0 and the read
    // fails, which ends the request.
    size = std::min(size, limits_.request_limit - read_);
    while (size > 0 && is_readable()) {
      // Nonblocking because poll has already waited; EAGAIN after a spurious readiness goes back
      // to polling.
      const ssize_t got = ::recv(sock_, ptr, size, MSG_DONTWAIT);
      if (got >= 0) {
        read_ += static_cast<std::size_t>(got);
        return got;
      }
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
        return -1;
    }
    return -1;
  }

  ssize_t write(const char* ptr, size_t size) override {
    while (is_writable()) {
      // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
      const ssize_t sent = ::send(sock_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent >= 0)
        return sent;
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
        return -1;
    }
    return -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  int abort_signal_;
  BoundedServer::Limits limits_;
  Clock::time_point deadline_;
  std::size_t read_ = 0;
};

}  // namespace

BoundedServer::BoundedServer() : BoundedServer(Limits{}) {}

BoundedServer::BoundedServer(Limits limits)
    : limits_(limits), abort_signal_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // The library's default pool has about as many threads as the machine has
  // cores, and each idle connection would hold one of them.
  new_task_queue = [n = limits_.connections_at_once] { return new httplib::ThreadPool(n); };
  set_keep_alive_max_count(1);
  set_payload_max_length(limits_.request_limit);
  set_tcp_nodelay(true);
}

BoundedServer::~BoundedServer() {
  if (abort_signal_ >= 0)
    ::close(abort_signal_);
}

bool BoundedServer::bind_loopback(int port) {
  if (!bind_to_port("127.0.0.1", port))
    return false;
  // Listens again with SOMAXCONN on the socket bind_to_port opened, to lengthen its backlog; on
  // failure the socket is closed so the port is not left held.
  if (::listen(svr_sock_, SOMAXCONN) == 0)
    return true;
  close_unserved();
  return false;
}

void BoundedServer::abort_reads() {
  const std::uint64_t one = 1;
  // The eventfd is never read, so its counter stays nonzero and it remains readable for every
  // later poll; the write's result is ignored.
  [[maybe_unused]] const auto written = ::write(abort_signal_, &one, sizeof(one));
}

void BoundedServer::close_unserved() {
  // The exchange makes repeated or concurrent calls close the socket at most once.
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock != INVALID_SOCKET)
    ::close(sock);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, abort_signal_, limits_);
  bool connection_closed = true;
  const bool answered = process_request(stream, true, connection_closed, nullptr);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return answered;
}

}  // namespace harvio::zoom
