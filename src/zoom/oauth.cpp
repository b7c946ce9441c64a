/*
 * Turns the query of each redirect request into a code, an error or nothing, and carries the first
 * code or error from the server's handler threads to the waiting thread. route_oauth_callback
 * installs one handler that classifies targets with read_callback_target and posts to a
 * CallbackChannel. The channel's mutex and condition variable guard the single result and the
 * sender-closed flag. OAuthListener owns both objects, installs the routes before starting the
 * server, and stops the server once a wait ends.
 */
#include "zoom/oauth.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <map>

#include "zoom/form.hpp"
#include "zoom/oauth_page.hpp"

namespace harvio::zoom {

namespace {

std::map<std::string, std::string> query_map(std::string_view target) {
  std::map<std::string, std::string> query;
  target = target.substr(0, target.find('#'));  // a "?" inside the fragment starts no query
  auto mark = target.find('?');
  if (mark == std::string_view::npos)
    return query;
  auto text = target.substr(mark + 1);
  for (auto& [name, value] : form_urldecode(text))
    query[name] = std::move(value);  // the last value of a name counts
  return query;
}

}  // namespace

CallbackOutcome read_callback_target(std::string_view target, std::string_view expected_state) {
  auto query = query_map(target);
  auto state = query.find("state");
  if (state == query.end() || state->second != expected_state)
    return {CallbackOutcome::Kind::waiting, {}};
  if (auto code = query.find("code"); code != query.end())
    return {CallbackOutcome::Kind::code, code->second};
  if (auto error = query.find("error"); error != query.end()) {
    // With only "error=access_denied" in the query, the failure text is "access_denied".
    auto description = query.find("error_description");
    return {CallbackOutcome::Kind::error,
            description != query.end() ? description->second : error->second};
  }
  return {CallbackOutcome::Kind::waiting, {}};
}

bool CallbackChannel::send(Result<std::string> result) {
  {
    std::lock_guard lock(mutex_);
    // The first result stands; a later send is refused without waking anyone.
    if (result_)
      return false;
    result_ = std::move(result);
  }
  // Notified after the lock is released, so a woken waiter does not block on the mutex at once.
  changed_.notify_all();
  return true;
}

bool CallbackChannel::has_result() const {
  std::lock_guard lock(mutex_);
  return result_.has_value();
}

void CallbackChannel::close_sender() {
  {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
  }
  changed_.notify_all();
}

Result<std::string> CallbackChannel::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wakeups, and the result is checked before the closed flag, so a
  // code sent just before the close is still returned.
  changed_.wait_for(lock, timeout, [&] { return result_.has_value() || sender_closed_; });
  if (result_)
    return *result_;
  if (sender_closed_)
    return fail("OAuth response timed out: channel is empty and sending half is closed");
  return fail("OAuth response timed out: timed out waiting on channel");
}

void route_oauth_callback(httplib::Server& routes, CallbackChannel& channel,
                          std::string expected_state) {
  // One mutex shared by every copy of the handler, so requests are judged one at a time and no two
  // requests can both pass the has_result check before either sends.
  auto one_at_a_time = std::make_shared<std::mutex>();
  auto handler = [&channel, one_at_a_time, state = std::move(expected_state)](
                     const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(*one_at_a_time);
    if (channel.has_result()) {
      // The listener is closing; this request came too late to count.
      res.status = 500;
      return;
    }
    auto outcome = read_callback_target(req.target, state);
    switch (outcome.kind) {
      case CallbackOutcome::Kind::code:
        res.status = 200;
        res.set_content(oauth_success_page.data(), oauth_success_page.size(),
                        "text/html; charset=utf-8");
        channel.send(std::move(outcome.value));
        break;
      case CallbackOutcome::Kind::error:
        res.status = 500;  // Zoom's error gets an empty error answer
        channel.send(fail(std::move(outcome.value)));
        break;
      case CallbackOutcome::Kind::waiting:
        res.status = 200;
        res.set_content(oauth_waiting_text.data(), oauth_waiting_text.size(),
                        "text/plain; charset=UTF-8");
        break;
    }
  };
  // The same handler serves these six methods on the pattern ".*", so a request of any of them is
  // answered whatever its path.
  routes.Get(".*", handler);
  routes.Post(".*", handler);
  routes.Put(".*", handler);
  routes.Patch(".*", handler);
  routes.Delete(".*", handler);
  routes.Options(".*", handler);
}

OAuthListener::OAuthListener(listener::ServerOptions options)
    : channel_(std::make_unique<CallbackChannel>()),
      server_(std::make_unique<listener::BoundedServer>(std::move(options))) {}

OAuthListener::~OAuthListener() {
  stop();
}

Result<std::unique_ptr<OAuthListener>> OAuthListener::start(std::uint16_t port,
                                                            std::string expected_state,
                                                            listener::ServerOptions options) {
  // Plain new is used because the constructor is private, which make_unique cannot reach.
  std::unique_ptr<OAuthListener> listener(new OAuthListener(std::move(options)));
  route_oauth_callback(listener->server_->routes(), *listener->channel_, std::move(expected_state));
  auto* channel = listener->channel_.get();
  // The server gets a callback that closes the channel's sender, which makes a pending wait return
  // the closed-sender text instead of running to its timeout.
  if (auto started = listener->server_->start(port, [channel] { channel->close_sender(); });
      !started)
    return fail(fmt::format("Failed to start OAuth server: {}", started.error()));
  return listener;
}

Result<std::string> OAuthListener::wait(std::chrono::milliseconds timeout) {
  auto result = channel_->wait(timeout);
  // Stops even after a success, so the port is free before the result is handed back.
  stop();
  return result;
}

void OAuthListener::stop() {
  server_->stop();
}

Result<std::string> wait_for_oauth_callback(std::uint16_t port, std::string expected_state,
                                            std::chrono::milliseconds timeout) {
  auto listener = OAuthListener::start(port, std::move(expected_state));
  if (!listener)
    return fail(std::move(listener.error()));
  // The listener is destroyed on return, and its destructor calls stop a second time, which stop
  // allows.
  return (*listener)->wait(timeout);
}

}  // namespace harvio::zoom
