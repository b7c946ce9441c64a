#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "support/free_port.hpp"
#include "zoom/oauth.hpp"
#include "zoom/oauth_server.hpp"

namespace harvio::zoom {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

class OAuthListenerTest : public ::testing::Test {
 protected:
  void start(std::chrono::milliseconds timeout = 20s) {
    result_ = std::async(std::launch::async,
                         [this, timeout] { return wait_for_oauth_callback(port_, "S", timeout); });
  }

  // Sends the target exactly as written.
  httplib::Result send_once(const std::string& method, const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    client.set_keep_alive(false);
    client.set_url_encode(false);
    return method == "GET"    ? client.Get(target.c_str())
           : method == "HEAD" ? client.Head(target.c_str())
                              : client.Post(target.c_str(), "", "text/plain");
  }

  // The same, retrying while the listener is not bound yet.
  httplib::Result send(const std::string& method, const std::string& target) {
    for (int attempt = 0;; ++attempt) {
      auto answer = send_once(method, target);
      if (answer || attempt == 300)
        return answer;
      std::this_thread::sleep_for(10ms);
    }
  }

  Result<std::string> result() { return result_.get(); }

  std::uint16_t port_ = testing::free_loopback_port();
  std::future<Result<std::string>> result_;
};

TEST_F(OAuthListenerTest, WaitsThroughOtherRequestsAndDeliversTheCode) {
  start();
  for (std::string target :
       {"/favicon.ico", "/", "/oauth/callback", "/cb?code=x", "/cb?code=x&state=wrong",
        "/cb?error=denied", "/cb?error_description=d&state=S"}) {
    SCOPED_TRACE(target);
    auto answer = send("GET", target);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "Waiting for Zoom authentication...");
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=UTF-8");
  }
  auto page = send("POST", "/oauth/callback?code=a%2Bb+c&code=the%2Fcode&state=S&error=e");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(page->body, HasSubstr("<title>Zoom Connected Successfully</title>"));
  EXPECT_THAT(page->body, HasSubstr("Zoom Authenticated"));
  EXPECT_THAT(page->body, HasSubstr("\u2713"));
  auto code = result();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, "the/code");
  EXPECT_FALSE(send_once("GET", "/late?code=y&state=S")) << "the listener must be gone";
}

TEST_F(OAuthListenerTest, HeadRequestWithACodeEndsTheWait) {
  start();
  auto answer = send("HEAD", "/x?state=S&code=");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  auto code = result();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, "");
}

TEST_F(OAuthListenerTest, ZoomErrorGetsAnEmptyErrorAnswerAndBecomesTheFailure) {
  struct Case {
    std::string target;
    std::string text;
  };
  const Case cases[] = {
      {"/cb?error=access_denied&error_description=The+user+said+no&state=S", "The user said no"},
      {"/cb?state=S&error=access_denied", "access_denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    start();
    auto answer = send("GET", c.target);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, "");
    auto outcome = result();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.text);
  }
}

TEST_F(OAuthListenerTest, TimeOutStopsTheListenerAndFreesThePort) {
  // Long enough for a loaded machine to answer the request: a request not
  // yet read when the wait ends is dropped.
  start(2s);
  ASSERT_TRUE(send("GET", "/"));
  auto outcome = result();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "OAuth response timed out: timed out waiting on channel");
  EXPECT_FALSE(send_once("GET", "/cb?code=late&state=S"));

  // A later connect can listen on the same port again.
  start(100ms);
  auto again = result();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "OAuth response timed out: timed out waiting on channel");
}

TEST_F(OAuthListenerTest, SecondListenerOnAPortInUseFailsWithTheSystemText) {
  start();
  ASSERT_TRUE(send("GET", "/"));
  auto second = wait_for_oauth_callback(port_, "T", 1s);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Failed to start OAuth server: Address already in use (os error 98)");
  ASSERT_TRUE(send("GET", "/cb?code=c&state=S"));
  EXPECT_EQ(result(), Result<std::string>("c"));
}

// Connections that hold on to the listener without ever finishing a
// request: idle ones, half-sent ones, and ones that send a header line a
// second. Connected in that order of kinds, trickling first.
class Crowd {
 public:
  struct Size {
    int trickling = 0;
    int idle = 0;
    int half_sent = 0;
  };

  Crowd(std::uint16_t port, Size size) {
    for (int i = 0; i < size.trickling; ++i)
      trickling_.push_back(connect_to(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    for (int i = 0; i < size.idle; ++i)
      others_.push_back(connect_to(port, ""));
    for (int i = 0; i < size.half_sent; ++i)
      others_.push_back(connect_to(port, "GET /cb?state=S HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    sender_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!stop_.load()) {
        if (stopped_.wait_for(lock, 1s, [&] { return stop_.load(); }))
          break;
        for (int sock : trickling_)
          (void)::send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      }
    });
  }

  ~Crowd() {
    stop_ = true;
    stopped_.notify_all();
    sender_.join();
    for (int sock : trickling_)
      ::close(sock);
    for (int sock : others_)
      ::close(sock);
  }

  std::size_t size() const { return trickling_.size() + others_.size(); }

 private:
  // Retries while the listener is not bound yet.
  static int connect_to(std::uint16_t port, std::string_view first_bytes) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 300; ++attempt) {
      const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        (void)::send(sock, first_bytes.data(), first_bytes.size(), MSG_NOSIGNAL);
        return sock;
      }
      ::close(sock);
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the listener never accepted";
    return -1;
  }

  std::vector<int> trickling_;
  std::vector<int> others_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

// However the wait ends, with 16 connections holding on, the callback is
// answered and the wait returns promptly, and the port is free at once.
// Bounds are generous: the point is seconds against never.
TEST_F(OAuthListenerTest, EveryEndingStopsPromptlyWhileOtherConnectionsHoldOn) {
  struct Case {
    std::string ending;  // the callback target, or "" for the time-out
    Result<std::string> result;
  };
  const Case cases[] = {
      {"/cb?code=c&state=S", "c"},
      {"/cb?error=denied&state=S", fail("denied")},
      {"", fail("OAuth response timed out: timed out waiting on channel")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending.empty() ? "time-out" : c.ending);
    const auto limit = c.ending.empty() ? 4s : 20s;
    const auto began = std::chrono::steady_clock::now();
    start(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    Crowd crowd(port_, {.trickling = 5, .idle = 6, .half_sent = 5});
    ASSERT_EQ(crowd.size(), 16u);
    std::this_thread::sleep_for(300ms);  // the listener has taken them up

    auto ended = began + limit;
    if (!c.ending.empty()) {
      ended = std::chrono::steady_clock::now();
      auto answer = send_once("GET", c.ending);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, c.result ? 200 : 500);
      EXPECT_LT(std::chrono::steady_clock::now() - ended, 3s) << "the callback waited";
    }
    ASSERT_EQ(result_.wait_until(ended + 3s), std::future_status::ready) << "the wait did not end";
    EXPECT_EQ(result(), c.result);
    // The port is free: a new listener binds it (and times out at once).
    EXPECT_EQ(wait_for_oauth_callback(port_, "next", 0ms),
              fail("OAuth response timed out: timed out waiting on channel"));
  }
}

// The server under the listener, with limits small enough to watch them.
class BoundedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server_.bind_loopback(port_));
    serving_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    server_.abort_reads();
    server_.stop();
    serving_.join();
  }

  std::uint16_t port_ = testing::free_loopback_port();
  BoundedServer server_{{.connections_at_once = 2, .request_limit = 4096, .request_deadline = 1s}};
  std::thread serving_;
};

TEST_F(BoundedServerTest, TricklingConnectionsLoseTheirSlotsAtTheDeadline) {
  Crowd crowd(port_, {.trickling = 2});  // both slots taken
  std::this_thread::sleep_for(200ms);
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(8, 0);
  const auto sent = std::chrono::steady_clock::now();
  auto answer = client.Get("/");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->body, "ok");
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
}

TEST_F(BoundedServerTest, ARequestPastTheLimitIsNotServed) {
  httplib::Client client("127.0.0.1", port_);
  auto answer = client.Get("/", {{"X-Big", std::string(5000, 'a')}});
  EXPECT_TRUE(!answer || answer->status == 400) << answer->status;
  auto small = client.Get("/", {{"X-Small", std::string(1000, 'a')}});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->body, "ok");
}

TEST(CallbackChannel, FirstResultStandsAndAClosedSenderEndsTheWait) {
  CallbackChannel channel;
  EXPECT_TRUE(channel.send(std::string("one")));
  EXPECT_FALSE(channel.send(std::string("two")));
  EXPECT_EQ(channel.wait(0ms), Result<std::string>("one"));

  CallbackChannel closed;
  closed.close_sender();
  auto outcome = closed.wait(10s);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "OAuth response timed out: channel is empty and sending half is closed");
}

}  // namespace
}  // namespace harvio::zoom
