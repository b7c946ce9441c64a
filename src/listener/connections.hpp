#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "listener/framing.hpp"
#include "support/unique_fd.hpp"

namespace harvio::listener {

struct ConnectionLimits {
  std::size_t most_held = 64;
  std::size_t request_limit = 64 * 1024;
  std::chrono::milliseconds request_deadline{10'000};
};

// A connection whose whole request has arrived. It counts as held by the
// listener until it ends, which closes it.
class ArrivedRequest {
 public:
  ArrivedRequest(UniqueFd socket, std::string bytes,
                 std::shared_ptr<std::atomic<std::size_t>> held_count);
  ~ArrivedRequest();
  ArrivedRequest(ArrivedRequest&&) noexcept = default;
  ArrivedRequest& operator=(ArrivedRequest&&) = delete;

  int socket() const { return socket_.get(); }
  const std::string& bytes() const { return bytes_; }

 private:
  UniqueFd socket_;
  std::string bytes_;
  std::shared_ptr<std::atomic<std::size_t>> held_count_;
};

// Takes the connections of a listening socket and reads each one, without
// blocking, until its whole request has arrived; only then is it handed
// over. Every connection's request must arrive within `request_deadline` of
// its acceptance and `request_limit` bytes, or the connection is closed.
// At most `most_held` connections are held, handed-over ones included: a
// new one past that closes the oldest one still arriving, or is itself
// closed when none is.
//
// watch() runs on one thread (the watcher); `hand_over` and `taken` run on
// it too. `taken` gets the number held after each connection kept, for
// tests that must know the listener has a connection.
class ConnectionWatcher {
 public:
  using HandOver = std::function<void(ArrivedRequest)>;
  using Taken = std::function<void(std::size_t held)>;

  ConnectionWatcher(int listening_socket, int stop_signal, ConnectionLimits limits,
                    HandOver hand_over, Taken taken);

  // Until `stop_signal` turns readable, or the listening socket fails.
  // Closes the connections still arriving before it returns.
  void watch();

 private:
  using Clock = std::chrono::steady_clock;
  struct Arriving {
    UniqueFd socket;
    std::string received;
    Clock::time_point deadline;
    RequestFraming framing;
  };
  enum class Read { more, whole, closed };

  Read read_from(Arriving& connection);
  bool accept_some();  // false when the listening socket has failed
  void keep(UniqueFd socket);
  void close_expired(Clock::time_point now);
  int poll_timeout(Clock::time_point now) const;
  std::size_t held() const;

  int listening_;
  int stop_signal_;
  ConnectionLimits limits_;
  HandOver hand_over_;
  Taken taken_;
  std::deque<Arriving> arriving_;  // in acceptance order, so also by deadline
  std::shared_ptr<std::atomic<std::size_t>> handed_over_;
  Clock::time_point accept_paused_until_{};
};

}  // namespace harvio::listener
