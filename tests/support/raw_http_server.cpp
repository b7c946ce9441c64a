#include "support/raw_http_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "support/unique_fd.hpp"

namespace harvio::testing {

namespace {

// Also used as the send time-out on each connection, so a stalled client is dropped after 10
// seconds either way.
constexpr int kReadTimeoutMs = 10'000;
// A trickled part of 3 bytes therefore takes about 3 seconds.
constexpr int kTrickleStepMs = 1'000;
// A request whose head has not ended within 64 KiB is dropped without an answer.
constexpr std::size_t kMostHeadBytes = 64 * 1024;

// Waits until `fd` can be read or the stop descriptor is signalled; false
// on a stop or after the time-out.
bool readable(int fd, int stop_fd, int timeout_ms) {
  pollfd fds[] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0)
    return false;
  // A stop wins even when data is waiting. POLLHUP counts as readable so that the next recv sees
  // the end of the connection.
  return (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0;
}

// Waits `timeout_ms`; true when the stop descriptor is signalled before.
bool stopped_within(int stop_fd, int timeout_ms) {
  pollfd entry{stop_fd, POLLIN, 0};
  // The eventfd is never read, so once it is signalled every later wait returns at once. A poll
  // error also counts as a stop.
  return ::poll(&entry, 1, timeout_ms) != 0;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a peer that has closed yield an error here instead of SIGPIPE. Short
    // sends are resumed from where they stopped.
    auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The Content-Length a request head names, 0 when it names none.
std::size_t content_length(std::string head) {
  // Lower-casing lets any spelling match, e.g. "CONTENT-LENGTH: 12".
  std::ranges::transform(head, head.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  // The leading "\r\n" requires the name to begin a line. That always holds for a header, because
  // the request line comes first.
  constexpr std::string_view name = "\r\ncontent-length:";
  auto at = head.find(name);
  if (at == std::string::npos)
    return 0;
  at = head.find_first_not_of(" \t", at + name.size());
  std::size_t length = 0;
  if (at != std::string::npos)
    std::from_chars(head.data() + at, head.data() + head.size(), length);
  return length;
}

// A listening socket on 127.0.0.1 and its port; none when it cannot listen.
std::optional<std::pair<UniqueFd, int>> listen_on_loopback() {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if (!listener || ::bind(listener.get(), raw, size) != 0 || ::listen(listener.get(), 16) != 0 ||
      ::getsockname(listener.get(), raw, &size) != 0)
    return std::nullopt;
  return std::pair{std::move(listener), static_cast<int>(ntohs(address.sin_port))};
}

}  // namespace

// State shared by the acceptor thread, the connection threads and the public methods; only heads
// needs the mutex.
struct RawHttpServer::State {
  std::function<PacedAnswer(const std::string&)> answer;
  UniqueFd listener;
  UniqueFd stop{::eventfd(0, EFD_CLOEXEC)};
  int port = 0;
  mutable std::mutex mutex;
  std::vector<std::string> heads;
  std::vector<std::thread> connections;  // used by the accepting thread only
  std::thread acceptor;

  void start() {
    // If either the socket or the eventfd failed, no acceptor starts and listening() reports
    // false.
    auto bound = listen_on_loopback();
    if (!bound || !stop)
      return;
    listener = std::move(bound->first);
    port = bound->second;
    acceptor = std::thread([this] { serve(); });
  }

  void serve() {
    while (readable(listener.get(), stop.get(), -1)) {
      UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      // Threads are kept until serve ends, so every connection's thread lives until the server
      // stops.
      if (connection)
        connections.emplace_back(&State::answer_one, this, std::move(connection));
    }
    for (auto& connection : connections)
      connection.join();
  }

  void answer_one(UniqueFd connection) {
    const int fd = connection.get();
    // A client that stops reading cannot hold the server for ever.
    const timeval limit{kReadTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // On failure the connection is closed by UniqueFd with nothing written.
    auto head = read_request(fd);
    if (!head)
      return;
    {
      std::lock_guard lock(mutex);
      heads.push_back(*head);
    }
    // Runs on the connection's thread, so the callback may be called from several connections at
    // once.
    const auto paced = answer(*head);
    if (!write_all(fd, paced.at_once))
      return;
    for (char byte : paced.trickled) {
      if (stopped_within(stop.get(), kTrickleStepMs) || !write_all(fd, {&byte, 1}))
        return;
    }
    // Half-closing marks the end of the answer for clients that read until the connection ends.
    if (write_all(fd, paced.rest))
      ::shutdown(fd, SHUT_WR);
  }

  // Reads the head and then the body, so that closing the connection later
  // resets nothing the client still has to read; answers the head.
  std::optional<std::string> read_request(int fd) const {
    std::string received;
    auto end = std::string::npos;
    while (end == std::string::npos) {
      if (received.size() >= kMostHeadBytes || !receive(fd, received))
        return std::nullopt;
      end = received.find("\r\n\r\n");
    }
    auto head = received.substr(0, end);
    // For example, a blank line found at offset 100 with Content-Length 20 means 124 bytes in all.
    const auto whole = end + 4 + content_length(head);
    while (received.size() < whole) {
      if (!receive(fd, received))
        return std::nullopt;
    }
    return head;
  }

  // Appends what arrives within the read time-out; false on a stop, the
  // time-out, the end of the connection or an error.
  bool receive(int fd, std::string& received) const {
    if (!readable(fd, stop.get(), kReadTimeoutMs))
      return false;
    char buffer[4096];
    auto got = ::recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0)
      return false;
    received.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
};

RawHttpServer::RawHttpServer(Answer answer) : state_(std::make_unique<State>()) {
  state_->answer = [answer = std::move(answer)](const std::string& head) {
    // A plain answer is sent whole in the burst, with nothing trickled and no rest.
    return PacedAnswer{answer(head), "", ""};
  };
  state_->start();
}

RawHttpServer::RawHttpServer(PacedAnswer answer) : state_(std::make_unique<State>()) {
  // Every request gets the same paced answer, whatever it asked for.
  state_->answer = [answer = std::move(answer)](const std::string&) { return answer; };
  state_->start();
}

RawHttpServer::~RawHttpServer() {
  const std::uint64_t one = 1;
  // Any non-zero count makes the eventfd readable; this wakes the acceptor and every connection
  // waiting in a poll.
  static_cast<void>(::write(state_->stop.get(), &one, sizeof(one)));
  if (state_->acceptor.joinable())
    state_->acceptor.join();  // it joins the connections' threads as it ends
}

bool RawHttpServer::listening() const {
  return state_->acceptor.joinable();
}

std::string RawHttpServer::url_of(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", state_->port, path);
}

std::vector<std::string> RawHttpServer::request_heads() const {
  std::lock_guard lock(state_->mutex);
  return state_->heads;
}

// For example, ("HTTP/1.1 200 OK", {"A: b"}) gives "HTTP/1.1 200 OK\r\nA: b\r\n\r\n".
std::string raw_head(std::string_view status_line, const std::vector<std::string>& header_lines) {
  std::string head = fmt::format("{}\r\n", status_line);
  for (const auto& line : header_lines)
    head += fmt::format("{}\r\n", line);
  return head + "\r\n";
}

std::string json_head(std::size_t body_length) {
  return raw_head("HTTP/1.1 200 OK",
                  {"Content-Type: application/json", fmt::format("Content-Length: {}", body_length),
                   "Connection: close"});
}

// An empty body writes no data chunk, because a zero-size chunk would end the body. "hi" with no
// trailer gives "2\r\nhi\r\n0\r\n\r\n".
std::string chunked_body(std::string_view body, std::string_view trailer) {
  std::string framed;
  if (!body.empty())
    framed = fmt::format("{:x}\r\n{}\r\n", body.size(), body);
  return fmt::format("{}0\r\n{}\r\n", framed, trailer);
}

}  // namespace harvio::testing
