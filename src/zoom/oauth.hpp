#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "listener/server.hpp"
#include "support/result.hpp"

namespace httplib {
class Server;
}

namespace harvio::zoom {

// The port of the loopback listener that receives Zoom's redirect.
inline constexpr std::uint16_t oauth_callback_port = 57351;
inline constexpr std::chrono::seconds oauth_wait_limit{180};

class CallbackChannel;

// The loopback listener that receives Zoom's redirect. It listens on
// 127.0.0.1:port (any path, any method) from start() until it is stopped,
// answering every request at once whatever other connections are open
// (see BoundedServer). A request counts only when its query carries "state"
// equal to expected_state; then "code" or "error" is the result. Requests
// without a matching state count as carrying neither and get the waiting
// text.
class OAuthListener {
 public:
  // Binds 127.0.0.1:port with SO_REUSEADDR only (a port in use fails instead
  // of being shared) and makes the listener's threads, serving with as many
  // as it could make. Fails with "Failed to start OAuth server: {}" and the
  // system's text ("Address already in use (os error 98)", or "Resource
  // temporarily unavailable (os error 11)" when no thread can be made);
  // nothing listens then. `options` are for tests.
  static Result<std::unique_ptr<OAuthListener>> start(std::uint16_t port,
                                                      std::string expected_state,
                                                      listener::ServerOptions options = {});
  ~OAuthListener();  // stop()
  OAuthListener(const OAuthListener&) = delete;
  OAuthListener& operator=(const OAuthListener&) = delete;

  // Waits at most `timeout` for the result, then stops. Answers the code, or
  // the failure text:
  //   "OAuth response timed out: timed out waiting on channel"
  //   "OAuth response timed out: channel is empty and sending half is closed"
  //   the redirect's error_description, else its error.
  // Blocks the calling thread for up to `timeout`; it needs no other thread
  // than the listener's own.
  Result<std::string> wait(std::chrono::milliseconds timeout);

  // Ends every read at once, lets an answer being written finish, closes the
  // listening socket (the port is free) and joins the listener's threads.
  // Any number of times, from the thread that owns the listener.
  void stop();

 private:
  explicit OAuthListener(listener::ServerOptions options);

  std::unique_ptr<CallbackChannel> channel_;  // outlives the server's threads
  std::unique_ptr<listener::BoundedServer> server_;
};

// start() then wait(): the listener has stopped and the port is free when
// this returns, however the wait ended.
Result<std::string> wait_for_oauth_callback(std::uint16_t port, std::string expected_state,
                                            std::chrono::milliseconds timeout = oauth_wait_limit);

// What one request to the listener means.
struct CallbackOutcome {
  enum class Kind { code, error, waiting };
  Kind kind = Kind::waiting;
  std::string value;  // the code, or the error text

  bool operator==(const CallbackOutcome&) const = default;
};

// Reads a request target ("/path?query"): "code" wins over "error"; a
// name given twice counts with its last value; a missing or different
// "state" makes the request one with neither.
CallbackOutcome read_callback_target(std::string_view target, std::string_view expected_state);

// Carries at most one result from the serving threads to the waiting one.
class CallbackChannel {
 public:
  // False when a result was sent already; the first one stands.
  bool send(Result<std::string> result);
  bool has_result() const;
  // The listener takes no more requests: a waiter without a result stops
  // waiting.
  void close_sender();
  // The result, or one of the two time-out texts.
  Result<std::string> wait(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Result<std::string>> result_;
  bool sender_closed_ = false;
};

// Adds the listener's handlers to `routes`: they answer every request
// (judged one at a time), hand the first code or error to `channel`, and
// answer later requests with an empty 500.
void route_oauth_callback(httplib::Server& routes, CallbackChannel& channel,
                          std::string expected_state);

}  // namespace harvio::zoom
