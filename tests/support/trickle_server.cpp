/*
 * Serves a fixed three-part answer over raw sockets on the loopback interface. The constructor
 * binds port 0 so the system picks a free port, reads it back with getsockname, and starts the
 * acceptor thread. accept_connections polls the listener in 100 ms steps and starts one jthread
 * per connection running answer. answer first drains the request (the head, then Content-Length
 * bytes of body). It then sends at_once_, each trickled_ byte after a one-second wait, then rest_,
 * and closes the socket. Every wait loops on the shared ending_ flag, so setting it in the
 * destructor lets all threads return within about one poll step.
 */
#include "support/trickle_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace harvio::testing {

namespace {

// Bounds how long any wait goes without checking ending_; wait_a_second takes 1000 / 100 = 10 such
// steps.
constexpr int poll_step_ms = 100;

// Waits up to one poll step for `fd` to become readable.
bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, poll_step_ms) > 0;
}

// Lowercases a copy of the head so the header name matches in any case. The leading \r\n keeps a
// name such as X-Content-Length from matching. 17 is the length of "\r\ncontent-length:", so stoul
// starts after the colon and skips leading spaces. Without the header the body is taken as 0
// bytes.
std::size_t content_length(std::string head) {
  std::ranges::transform(head, head.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto at = head.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
}

// Reads the request's head and body, so that closing the connection later
// resets nothing the client still has to read.
void read_request(int connection, const std::atomic<bool>& ending) {
  std::string request;
  std::size_t head_end = std::string::npos;
  std::size_t wanted = 0;
  char buffer[4096];
  while (!ending) {
    // Done once the head, its four-byte blank line and the body are in: for a head ending at
    // offset 120 with Content-Length 10, that is 134 bytes.
    if (head_end != std::string::npos && request.size() >= head_end + 4 + wanted)
      return;
    // A timed-out poll goes back to the loop top so ending_ is checked again.
    if (!readable(connection))
      continue;
    const auto got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0)
      return;
    request.append(buffer, static_cast<std::size_t>(got));
    // The end of the head is searched for only until it is found, so wanted is computed once and
    // later chunks just add body bytes.
    if (head_end == std::string::npos) {
      head_end = request.find("\r\n\r\n");
      if (head_end != std::string::npos)
        wanted = content_length(request.substr(0, head_end + 2));
    }
  }
}

bool send_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, so
    // a client going away ends only this answer; send may write part of the bytes, hence the loop.
    const auto sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

TrickleServer::TrickleServer(std::string at_once, std::string trickled, std::string rest)
    : at_once_(std::move(at_once)), trickled_(std::move(trickled)), rest_(std::move(rest)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // On any failure port_ stays 0, so base_url answers empty and no thread starts.
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  // Started last, once listener_ and port_ are set, since the thread reads them.
  acceptor_ = std::jthread([this] { accept_connections(); });
}

TrickleServer::~TrickleServer() {
  ending_ = true;
  if (acceptor_.joinable())
    acceptor_.join();  // it joins the connections' threads as it ends
  if (listener_ >= 0)
    ::close(listener_);
}

std::string TrickleServer::base_url() const {
  return port_ == 0 ? "" : "http://127.0.0.1:" + std::to_string(port_);
}

void TrickleServer::accept_connections() {
  while (!ending_) {
    if (!readable(listener_))
      continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection >= 0)
      connections_.emplace_back([this, connection] { answer(connection); });
  }
  // Destroying each jthread joins it, so the connection threads finish before the acceptor does.
  connections_.clear();
}

bool TrickleServer::wait_a_second() const {
  for (int step = 0; step < 1000 / poll_step_ms; ++step) {
    if (ending_)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_step_ms));
  }
  return !ending_;
}

void TrickleServer::answer(int connection) {
  read_request(connection, ending_);
  bool open = send_all(connection, at_once_);
  // One byte per second: a trickled_ of 3 bytes takes about 3 s. A failed wait or send skips the
  // remaining bytes and rest_, and the socket is still closed below.
  for (std::size_t i = 0; open && i < trickled_.size(); ++i)
    open = wait_a_second() && send_all(connection, std::string_view(trickled_).substr(i, 1));
  if (open)
    send_all(connection, rest_);
  ::close(connection);
}

std::string json_head(std::size_t body_length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body_length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace harvio::testing
