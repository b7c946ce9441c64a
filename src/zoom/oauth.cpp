#include "zoom/oauth.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"
#include "zoom/form.hpp"
#include "zoom/oauth_page.hpp"
#include "zoom/oauth_server.hpp"

namespace harvio::zoom {

namespace {

void reuse_address_only(socket_t sock) {
  // The server library's default adds SO_REUSEPORT, which would let a second
  // listener share the port and split the browser's requests between them.
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Why 127.0.0.1:port cannot be bound, in the system's words. The server
// library reports only that it failed, so the bind is tried once more here.
std::string bind_failure_text(std::uint16_t port) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0)
    return platform::last_os_error_text();
  reuse_address_only(sock);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string text = "the server could not listen";
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    text = platform::last_os_error_text();
  else if (::listen(sock, 1) != 0)
    text = platform::last_os_error_text();
  ::close(sock);
  return text;
}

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
    auto description = query.find("error_description");
    return {CallbackOutcome::Kind::error,
            description != query.end() ? description->second : error->second};
  }
  return {CallbackOutcome::Kind::waiting, {}};
}

bool CallbackChannel::send(Result<std::string> result) {
  {
    std::lock_guard lock(mutex_);
    if (result_)
      return false;
    result_ = std::move(result);
  }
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
  changed_.wait_for(lock, timeout, [&] { return result_.has_value() || sender_closed_; });
  if (result_)
    return *result_;
  if (sender_closed_)
    return fail("OAuth response timed out: channel is empty and sending half is closed");
  return fail("OAuth response timed out: timed out waiting on channel");
}

void serve_oauth_callback(httplib::Server& server, CallbackChannel& channel,
                          std::string expected_state) {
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
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  server.listen_after_bind();
  channel.close_sender();
}

OAuthListener::OAuthListener()
    : server_(std::make_unique<BoundedServer>()), channel_(std::make_unique<CallbackChannel>()) {}

OAuthListener::~OAuthListener() {
  stop();
}

Result<std::unique_ptr<OAuthListener>> OAuthListener::start(std::uint16_t port,
                                                            std::string expected_state) {
  std::unique_ptr<OAuthListener> listener(new OAuthListener());
  auto& server = *listener->server_;
  server.set_socket_options(reuse_address_only);
  if (!server.bind_loopback(port))
    return fail(fmt::format("Failed to start OAuth server: {}", bind_failure_text(port)));
  try {
    listener->serving_ = std::thread([self = listener.get(), state = std::move(expected_state)] {
      serve_oauth_callback(*self->server_, *self->channel_, state);
      self->served_ = true;
    });
  } catch (const std::system_error& error) {
    server.close_unserved();
    return fail(fmt::format("Failed to start OAuth server: {}", error.what()));
  }
  return listener;
}

Result<std::string> OAuthListener::wait(std::chrono::milliseconds timeout) {
  auto result = channel_->wait(timeout);
  stop();
  return result;
}

void OAuthListener::stop() {
  if (!serving_.joinable())
    return;
  server_->abort_reads();
  // A stop that comes before the serving loop runs is lost, and a second
  // stop is not allowed: wait for the loop, then stop it once.
  while (!served_ && !server_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!served_)
    server_->stop();
  serving_.join();
}

Result<std::string> wait_for_oauth_callback(std::uint16_t port, std::string expected_state,
                                            std::chrono::milliseconds timeout) {
  auto listener = OAuthListener::start(port, std::move(expected_state));
  if (!listener)
    return fail(std::move(listener.error()));
  return (*listener)->wait(timeout);
}

}  // namespace harvio::zoom
