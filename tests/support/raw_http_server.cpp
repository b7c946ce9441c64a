#include "support/raw_http_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace harvio::testing {

namespace {

constexpr int kReadTimeoutMs = 10'000;
constexpr std::size_t kMostHeadBytes = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` can be read or the stop descriptor is signalled; false
// on a stop or after the time-out.
bool readable(int fd, int stop_fd, int timeout_ms) {
  pollfd fds[] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0)
    return false;
  return (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

struct RawHttpServer::State {
  Answer answer;
  Descriptor listener;
  Descriptor stop{::eventfd(0, EFD_CLOEXEC)};
  int port = 0;
  mutable std::mutex mutex;
  std::vector<std::string> heads;
  std::thread thread;

  bool listen() {
    listener = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (listener.get() < 0 || stop.get() < 0 || ::bind(listener.get(), raw, size) != 0 ||
        ::listen(listener.get(), 16) != 0 || ::getsockname(listener.get(), raw, &size) != 0)
      return false;
    port = ntohs(address.sin_port);
    return true;
  }

  void serve() {
    while (readable(listener.get(), stop.get(), -1)) {
      Descriptor connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection.get() >= 0)
        answer_one(connection.get());
    }
  }

  void answer_one(int fd) {
    // A client that stops reading cannot hold the server for ever.
    const timeval limit{kReadTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    auto head = read_head(fd);
    if (!head)
      return;
    {
      std::lock_guard lock(mutex);
      heads.push_back(*head);
    }
    if (write_all(fd, answer(*head)))
      ::shutdown(fd, SHUT_WR);
  }

  std::optional<std::string> read_head(int fd) const {
    std::string received;
    while (received.size() < kMostHeadBytes) {
      if (auto end = received.find("\r\n\r\n"); end != std::string::npos)
        return received.substr(0, end);
      if (!readable(fd, stop.get(), kReadTimeoutMs))
        return std::nullopt;
      char buffer[4096];
      auto got = ::recv(fd, buffer, sizeof(buffer), 0);
      if (got <= 0)
        return std::nullopt;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return std::nullopt;
  }
};

RawHttpServer::RawHttpServer(Answer answer) : state_(std::make_unique<State>()) {
  state_->answer = std::move(answer);
  if (state_->listen())
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

RawHttpServer::~RawHttpServer() {
  const std::uint64_t one = 1;
  static_cast<void>(::write(state_->stop.get(), &one, sizeof(one)));
  if (state_->thread.joinable())
    state_->thread.join();
}

bool RawHttpServer::listening() const {
  return state_->thread.joinable();
}

std::string RawHttpServer::url_of(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", state_->port, path);
}

std::vector<std::string> RawHttpServer::request_heads() const {
  std::lock_guard lock(state_->mutex);
  return state_->heads;
}

std::string raw_head(std::string_view status_line, const std::vector<std::string>& header_lines) {
  std::string head = fmt::format("{}\r\n", status_line);
  for (const auto& line : header_lines)
    head += fmt::format("{}\r\n", line);
  return head + "\r\n";
}

std::string chunked_body(std::string_view body, std::string_view trailer) {
  std::string framed;
  if (!body.empty())
    framed = fmt::format("{:x}\r\n{}\r\n", body.size(), body);
  return fmt::format("{}0\r\n{}\r\n", framed, trailer);
}

}  // namespace harvio::testing
