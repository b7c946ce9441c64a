#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/client.hpp"
#include "support/fake_zoom_server.hpp"

namespace harvio::http {
namespace {

using testing::FakeZoomServer;
using testing::FileSpec;

// A keep-alive HTTP/1.1 server on 127.0.0.1 that counts the connections it
// accepts. With answer_once, it answers only the first request of each
// connection and closes the connection when the next request arrives, as a
// server does that dropped an idle connection just as it was reused.
class CountingServer {
 public:
  explicit CountingServer(bool answer_once) : answer_once_(answer_once) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (listener_ < 0 || bind(listener_, raw, length) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, raw, &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_all(); });
  }
  ~CountingServer() {
    stopping_ = true;
    if (acceptor_.joinable())
      acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int connection : connections_)
        shutdown(connection, SHUT_RDWR);
    }
    for (auto& worker : workers_)
      worker.join();
    for (int connection : connections_)
      close(connection);
    if (listener_ >= 0)
      close(listener_);
  }
  CountingServer(const CountingServer&) = delete;
  CountingServer& operator=(const CountingServer&) = delete;

  bool listening() const { return port_ != 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/f"; }
  int accepted() const { return accepted_; }
  // Requests that came on a connection that had been used before.
  int reused() const { return reused_; }

 private:
  void accept_all() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0)
        continue;
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0)
        continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
      workers_.emplace_back([this, connection] { serve(connection); });
    }
  }

  void serve(int connection) {
    for (int answered = 0; read_head(connection); ++answered) {
      if (answered > 0)
        ++reused_;
      if (answer_once_ && answered == 1) {
        shutdown(connection, SHUT_RDWR);
        return;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      if (send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
        return;
    }
  }

  // Reads up to the end of one request head (the client sends no body).
  static bool read_head(int connection) {
    std::string head;
    char byte = 0;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (recv(connection, &byte, 1, 0) != 1)
        return false;
      head.push_back(byte);
    }
    return true;
  }

  bool answer_once_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> accepted_ = 0;
  std::atomic<int> reused_ = 0;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

Result<std::string> get_with_new_client(const std::string& url) {
  Client client;
  auto response = client.send({Method::get, url, {}, {}, {}});
  if (!response)
    return fail(std::move(response.error()));
  return response->body;
}

// Runs a request with a new client on a thread of its own.
Result<std::string> get_on_another_thread(const std::string& url) {
  Result<std::string> body = fail("not run");
  std::thread([&] { body = get_with_new_client(url); }).join();
  return body;
}

TEST(HttpClientReuse, ALaterClientOnAnotherThreadReusesTheIdleConnection) {
  CountingServer server(/*answer_once=*/false);
  ASSERT_TRUE(server.listening());
  for (int round = 0; round < 3; ++round) {
    auto body = get_on_another_thread(server.url());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "ok");
  }
  EXPECT_EQ(server.accepted(), 1);
}

TEST(HttpClientReuse, AnIdleConnectionTheServerClosedIsReplaced) {
  CountingServer server(/*answer_once=*/true);
  ASSERT_TRUE(server.listening());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto body = get_with_new_client(server.url());
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "ok");
  }
  // Each later client tried the idle connection first, found it closed
  // without an answer, and libcurl retried on a new one.
  EXPECT_EQ(server.reused(), 2);
  EXPECT_EQ(server.accepted(), 3);
}

TEST(HttpClientReuse, ListingAndDownloadShareTheConnectionToOneHost) {
  FakeZoomServer server;
  ASSERT_TRUE(server.listening());
  server.add_file("/page", FileSpec::answer(200, "{}", "application/json"));
  server.add_file("/file.mp4", FileSpec::bytes("bytes"));
  ASSERT_TRUE(get_with_new_client(server.url_of("/page")));
  std::thread([&] {
    Client download;
    auto end = download.stream_get(
        {server.url_of("/file.mp4"), std::nullopt, {}}, [](const StreamHead&) { return true; },
        [](std::span<const char>) { return true; });
    EXPECT_TRUE(end) << end.error();
  }).join();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

}  // namespace
}  // namespace harvio::http
