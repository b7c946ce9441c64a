/*
 * Accepts connections and reads their requests in one poll loop, handing a connection over once
 * its framing reports the request whole. Arriving connections sit in a deque in acceptance order,
 * so expiry and the poll timeout only look at the front. Handed-over requests stay counted through
 * a shared atomic that each ArrivedRequest raises and lowers, so the held limit covers requests
 * still being served elsewhere.
 */
#include "listener/connections.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

namespace harvio::listener {

namespace {

// A listener that runs out of descriptors takes no connection for this long
// instead of spinning on a listening socket that stays readable.
constexpr std::chrono::milliseconds accept_pause{100};
// Accepting in small batches lets requests already arriving be read first.
constexpr int accepts_per_round = 16;

}  // namespace

ArrivedRequest::ArrivedRequest(UniqueFd socket, std::string bytes,
                               std::shared_ptr<std::atomic<std::size_t>> held_count)
    : socket_(std::move(socket)), bytes_(std::move(bytes)), held_count_(std::move(held_count)) {
  ++*held_count_;
}

ArrivedRequest::~ArrivedRequest() {
  // The socket closes before the count drops, so the count never admits a new connection while
  // this one is still open.
  socket_.reset();
  // A moved-from shared_ptr is empty, so only the last owner of the request decrements the count.
  if (held_count_)
    --*held_count_;
}

ConnectionWatcher::ConnectionWatcher(int listening_socket, int stop_signal, ConnectionLimits limits,
                                     HandOver hand_over, Taken taken)
    : listening_(listening_socket),
      stop_signal_(stop_signal),
      limits_(limits),
      hand_over_(std::move(hand_over)),
      taken_(std::move(taken)),
      handed_over_(std::make_shared<std::atomic<std::size_t>>(0)) {}

void ConnectionWatcher::watch() {
  std::vector<pollfd> watched;
  for (;;) {
    const auto now = Clock::now();
    close_expired(now);
    // While accepting is paused, the listening socket is polled for no events, so its readability
    // cannot wake the loop; poll_timeout wakes it when the pause ends.
    const short accepting = now >= accept_paused_until_ ? POLLIN : 0;
    watched.assign({{stop_signal_, POLLIN, 0}, {listening_, accepting, 0}});
    for (const auto& connection : arriving_)
      watched.push_back({connection.socket.get(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), poll_timeout(now)) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    // Any event on the stop signal ends the loop before pending reads or accepts are handled.
    if (watched[0].revents != 0)
      break;
    for (std::size_t i = 0; i < arriving_.size(); ++i) {
      // Index i + 2 skips the stop signal and the listening socket, which fill the first two poll
      // slots.
      if (watched[i + 2].revents == 0)
        continue;
      auto& connection = arriving_[i];
      const Read read = read_from(connection);
      if (read == Read::whole)
        hand_over_(ArrivedRequest(std::move(connection.socket), std::move(connection.received),
                                  handed_over_));
      else if (read == Read::closed)
        connection.socket.reset();
    }
    // Handed-over and closed connections are left with a null socket. Removing them only after the
    // loop keeps the indices aligned with the poll entries.
    std::erase_if(arriving_, [](const Arriving& connection) { return !connection.socket; });
    if ((watched[1].revents & (POLLERR | POLLNVAL)) != 0)
      break;
    if ((watched[1].revents & POLLIN) != 0 && !accept_some())
      break;
  }
  arriving_.clear();
}

ConnectionWatcher::Read ConnectionWatcher::read_from(Arriving& connection) {
  char buffer[16 * 1024];
  for (;;) {
    // One byte past the limit is enough to know the request is too big.
    const std::size_t room = limits_.request_limit + 1 - connection.received.size();
    const ssize_t got =
        ::recv(connection.socket.get(), buffer, std::min(sizeof(buffer), room), MSG_DONTWAIT);
    if (got == 0)
      return Read::closed;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Read::more : Read::closed;
    }
    connection.received.append(buffer, static_cast<std::size_t>(got));
    // The framing keeps its place between calls, so it reads only newly appended bytes. Bytes past
    // the whole request are cut off by the resize.
    if (auto length = connection.framing.whole_length(connection.received)) {
      if (*length > limits_.request_limit)
        return Read::closed;
      connection.received.resize(*length);
      return Read::whole;
    }
    if (connection.received.size() > limits_.request_limit)
      return Read::closed;
  }
}

bool ConnectionWatcher::accept_some() {
  for (int i = 0; i < accepts_per_round; ++i) {
    const int sock = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (sock >= 0) {
      keep(UniqueFd(sock));
      continue;
    }
    switch (errno) {
      case EAGAIN:
        return true;
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
      case EPERM:
        continue;
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        // Running out of descriptors or memory pauses accepting for accept_pause, instead of
        // returning false, which would stop the watcher.
        accept_paused_until_ = Clock::now() + accept_pause;
        return true;
      default:
        return false;
    }
  }
  return true;
}

void ConnectionWatcher::keep(UniqueFd socket) {
  // Example with most_held 64: with 60 handed over and 4 arriving, a new connection evicts the
  // oldest arriving one. With 64 handed over, the new socket is dropped here and so closed.
  if (held() >= limits_.most_held) {
    if (arriving_.empty())
      return;  // every held connection has sent its request: this one goes
    arriving_.pop_front();
  }
  // The answer is written in a few pieces; none should wait for an ACK.
  int yes = 1;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
  arriving_.push_back({std::move(socket), {}, Clock::now() + limits_.request_deadline, {}});
  if (taken_)
    taken_(held());
}

void ConnectionWatcher::close_expired(Clock::time_point now) {
  while (!arriving_.empty() && arriving_.front().deadline <= now)
    arriving_.pop_front();
}

int ConnectionWatcher::poll_timeout(Clock::time_point now) const {
  std::optional<Clock::time_point> wake;
  if (!arriving_.empty())
    wake = arriving_.front().deadline;
  if (accept_paused_until_ > now)
    wake = wake ? std::min(*wake, accept_paused_until_) : accept_paused_until_;
  if (!wake)
    return -1;
  // Rounded up so poll cannot wake just before the deadline and spin: 2.3 ms left gives 3, and a
  // deadline already passed gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::size_t ConnectionWatcher::held() const {
  return arriving_.size() + handed_over_->load();
}

}  // namespace harvio::listener
