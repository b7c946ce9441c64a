#include "listener/server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/os_error.hpp"

namespace harvio::listener {

namespace {

using Clock = std::chrono::steady_clock;

// The deadline is fixed on entry, so retries after EINTR share one budget: a 1000 ms timeout
// interrupted at 400 ms polls again for about 600 ms.
bool wait_until_writable(int sock, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    pollfd watched{sock, POLLOUT, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    if (ready < 0 && errno != EINTR)
      return false;
    if (ready > 0)
      return true;
  }
}

void address_of(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int got = peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length);
  // Only IPv4 addresses are filled in; another family or a failed call leaves ip and port
  // unchanged.
  if (got != 0 || address.ss_family != AF_INET)
    return;
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text)) == nullptr)
    return;
  ip = text;
  port = ntohs(v4->sin_port);
}

// One arrived request as httplib's parser reads it: from memory. The answer
// goes to the connection, each write waiting at most `write_timeout`.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(const ArrivedRequest& request, std::chrono::milliseconds write_timeout)
      : sock_(request.socket()), request_(request.bytes()), write_timeout_(write_timeout) {}

  bool is_readable() const override { return read_ < request_.size(); }
  bool is_writable() const override { return wait_until_writable(sock_, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    // Reads come from the request bytes held in memory; once all are consumed, a read returns 0.
    size = std::min(size, request_.size() - read_);
    std::memcpy(ptr, request_.data() + read_, size);
    read_ += size;
    return static_cast<ssize_t>(size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // Each pass waits up to write_timeout for room, then sends without blocking. A partial count
    // is returned as it stands, and running out of time gives -1.
    while (is_writable()) {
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
  std::string_view request_;
  std::chrono::milliseconds write_timeout_;
  std::size_t read_ = 0;
};

Result<UniqueFd> listen_on_loopback(std::uint16_t port) {
  // Non-blocking, so the watcher's accept loop ends a batch on EAGAIN instead of blocking.
  UniqueFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!sock)
    return fail(platform::last_os_error_text());
  // Not SO_REUSEPORT: a second listener must not share the port and split
  // the browser's requests with this one.
  int yes = 1;
  ::setsockopt(sock.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    return fail(platform::last_os_error_text());
  // A full backlog: a connection past a short one waits a second for the
  // system to retry its handshake.
  if (::listen(sock.get(), SOMAXCONN) != 0)
    return fail(platform::last_os_error_text());
  return sock;
}

}  // namespace

class BoundedServer::Router final : public httplib::Server {
 public:
  using httplib::Server::process_request;
};

BoundedServer::BoundedServer(ServerOptions options)
    : options_(std::move(options)), router_(std::make_unique<Router>()) {
  router_->set_payload_max_length(options_.connections.request_limit);
}

BoundedServer::~BoundedServer() {
  stop();
}

httplib::Server& BoundedServer::routes() {
  return *router_;
}

Status BoundedServer::start(std::uint16_t port, std::function<void()> stopped) {
  auto listening = listen_on_loopback(port);
  if (!listening)
    return fail(std::move(listening.error()));
  // Nothing ever reads this eventfd, so once stop() writes to it, it stays readable and the
  // watcher's poll returns on it.
  UniqueFd stop_signal(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_signal)
    return fail(platform::last_os_error_text());
  listening_ = std::move(*listening);
  stop_signal_ = std::move(stop_signal);
  // If the watcher cannot be made, the listening socket is closed so the port is free again, and
  // no serving threads are started.
  try {
    watcher_ = options_.make_thread([this, stopped = std::move(stopped)] { watch(stopped); });
  } catch (const std::system_error& error) {
    listening_.reset();
    return fail(thread_failure_text(error));
  }
  serving_.add_threads(options_.serving_threads, options_.make_thread);
  return {};
}

void BoundedServer::stop() {
  // Only a started watcher is signalled and joined. The serving queue stops after the join, so the
  // watcher can no longer queue jobs onto it.
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_signal_.get(), &one, sizeof(one));
    watcher_.join();
  }
  serving_.stop();
  listening_.reset();
}

void BoundedServer::watch(const std::function<void()>& stopped) {
  try {
    ConnectionWatcher watcher(
        listening_.get(), stop_signal_.get(), options_.connections,
        [this](ArrivedRequest request) { hand_over(std::move(request)); },
        options_.connection_taken);
    watcher.watch();
  } catch (...) {
    // Out of memory: the listener takes no more connections, as if stopped.
  }
  // stopped runs even when watching threw; an exception from it is swallowed so it cannot escape
  // the thread.
  try {
    if (stopped)
      stopped();
  } catch (...) {
  }
}

void BoundedServer::hand_over(ArrivedRequest request) {
  // Shared ownership lets the job be copied into the queue and still close the connection when its
  // last copy is destroyed.
  auto arrived = std::make_shared<ArrivedRequest>(std::move(request));
  ServingQueue::Job job = [this, arrived] { serve(*arrived); };
  if (serving_.try_queue(job))
    return;
  try {
    serve(*arrived);
  } catch (...) {
    // The connection closes with `arrived`; the watcher goes on.
  }
}

void BoundedServer::serve(const ArrivedRequest& request) {
  RequestStream stream(request, options_.write_timeout);
  // Passing close_connection true makes httplib answer with Connection: close. The shutdown then
  // ends both directions before the ArrivedRequest closes the socket.
  bool connection_closed = true;
  router_->process_request(stream, true, connection_closed, nullptr);
  ::shutdown(request.socket(), SHUT_RDWR);
}

}  // namespace harvio::listener
