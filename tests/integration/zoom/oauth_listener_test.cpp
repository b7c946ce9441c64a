/*
 * Exercises the OAuth callback listener and the bounded HTTP server beneath it over real loopback
 * sockets. OAuthListenerTest starts a listener with state "S" on a free port, moves it into an
 * async task that waits for the result, and sends raw targets with a non-encoding httplib client,
 * checking which requests end the wait, what each gets back and that the port is freed. Crowd
 * opens connections that never finish a request, with a background thread feeding the trickling
 * ones a header line a second, and TakenConnections counts what the connection_taken hook reports,
 * so a test acts only once the listener has taken the crowd. BoundedServerTest drives
 * BoundedServer directly with small limits, and a last test covers CallbackChannel.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "listener/server.hpp"
#include "support/free_port.hpp"
#include "zoom/oauth.hpp"

namespace harvio::zoom {
namespace {

using listener::BoundedServer;
using listener::ConnectionLimits;
using listener::ConnectionWatcher;
using listener::ServerOptions;
using listener::ThreadMaker;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Counts the connections the listener keeps, and the most it held at once.
class TakenConnections {
 public:
  // The hook runs on the listener's threads with the number of connections held right then; each
  // call counts one taken connection and raises the peak, both under the mutex.
  ConnectionWatcher::Taken hook() {
    return [this](std::size_t held) {
      {
        std::lock_guard lock(mutex_);
        ++taken_;
        most_held_ = std::max(most_held_, held);
      }
      // Notifying after the lock is released lets a woken waiter take the mutex at once.
      changed_.notify_all();
    };
  }

  // False when the listener has not kept `count` connections within 20 s.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate also covers takes counted before the wait began and spurious wakeups.
    return changed_.wait_for(lock, 20s, [&] { return taken_ >= count; });
  }

  std::size_t most_held() const {
    std::lock_guard lock(mutex_);
    return most_held_;
  }

 private:
  // mutable so that the const most_held can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t taken_ = 0;
  std::size_t most_held_ = 0;
};

// Makes `allowed` threads, then refuses as a system out of threads does.
ThreadMaker refusing_after(std::size_t allowed) {
  // The counter sits in a shared_ptr so every copy of the returned maker counts against the same
  // total, and it is atomic because threads may be made from more than one thread.
  auto made = std::make_shared<std::atomic<std::size_t>>(0);
  return [made, allowed](std::function<void()> body) {
    // Post-increment: with allowed 2, the first two calls make threads and every later call throws
    // EAGAIN; with allowed 0 the very first call throws.
    if ((*made)++ >= allowed)
      throw std::system_error(EAGAIN, std::generic_category());
    return std::thread(std::move(body));
  };
}

// -1 when the connection is refused; a failure of the test unless
// `refusal_expected`.
int connect_to(std::uint16_t port, bool refusal_expected = false) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    return sock;
  // Failure passes quietly only when refusal was expected and errno is ECONNREFUSED; any other
  // failure is recorded, and -1 is returned either way.
  if (!refusal_expected || errno != ECONNREFUSED)
    ADD_FAILURE() << "the listener did not accept: " << std::strerror(errno);
  ::close(sock);
  return -1;
}

// True when the other side has closed `sock` (read within 20 s); false while
// it keeps it open.
bool closed_by_peer(int sock, bool wait) {
  // The 20 s receive timeout bounds a blocking read; with wait false, MSG_DONTWAIT returns at once
  // and a socket with nothing to read counts as still open.
  timeval limit{20, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  char byte = 0;
  const ssize_t got = ::recv(sock, &byte, 1, wait ? 0 : MSG_DONTWAIT);
  // Zero bytes is an orderly close and ECONNRESET a reset; a byte of data or a timeout counts as
  // open.
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Connections that hold on to the listener without ever finishing a
// request: ones that send a header line a second, idle ones, and half-sent
// ones.
class Crowd {
 public:
  struct Size {
    int trickling = 0;
    int idle = 0;
    int half_sent = 0;
  };

  explicit Crowd(std::uint16_t port) : port_(port) {
    // The trickler runs from construction but only sends to sockets already listed in trickling_.
    trickler_ = std::jthread([this](std::stop_token stop) { trickle(stop); });
  }

  // The sockets are closed in the destructor body, which runs before any member is destroyed, so
  // the trickler is joined first and never sends on a closed descriptor.
  ~Crowd() {
    trickler_.request_stop();
    trickler_.join();
    for (int sock : sockets_)
      ::close(sock);
  }

  // Opens the connections kind after kind, `pace` apart; `opened` runs after
  // each with the number opened so far. With `until_refused`, the first
  // refused connection (the listener has ended) ends the opening.
  void open(Size size, std::chrono::milliseconds pace = 0ms,
            const std::function<void(int)>& opened = {}, bool until_refused = false) {
    int count = 0;
    bool refused = false;
    // Once a connection is refused, every later add returns at once, so the opening ends at the
    // first refusal.
    auto add = [&](std::string_view first_bytes, bool trickles) {
      if (refused)
        return;
      const int sock = connect_to(port_, until_refused);
      refused = sock < 0;
      if (refused)
        return;
      (void)::send(sock, first_bytes.data(), first_bytes.size(), MSG_NOSIGNAL);
      {
        std::lock_guard lock(mutex_);
        sockets_.push_back(sock);
        if (trickles)
          trickling_.push_back(sock);
      }
      // count counts only connections that were accepted.
      if (opened)
        opened(++count);
      if (pace > 0ms)
        std::this_thread::sleep_for(pace);
    };
    for (int i = 0; i < size.trickling; ++i)
      add("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", true);
    for (int i = 0; i < size.idle; ++i)
      add("", false);
    for (int i = 0; i < size.half_sent; ++i)
      add("GET /cb?state=S HTTP/1.1\r\nHost: 127.0.0.1\r\n", false);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return sockets_.size();
  }

 private:
  void trickle(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The predicate is always false, so the wait returns false after each second and also at once
    // when stop is requested; the stop check then ends the loop, so the destructor never waits out
    // a full second.
    while (!stop_wait_.wait_for(lock, stop, 1s, [] { return false; })) {
      if (stop.stop_requested())
        return;
      // The lock is held here, so open cannot add to trickling_ while it is walked.
      for (int sock : trickling_)
        (void)::send(sock, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
    }
  }

  std::uint16_t port_;
  mutable std::mutex mutex_;
  std::condition_variable_any stop_wait_;
  std::vector<int> sockets_;
  std::vector<int> trickling_;
  std::jthread trickler_;
};

class OAuthListenerTest : public ::testing::Test {
 protected:
  // Starts the listener here, then waits for its result on another thread.
  void start(std::chrono::milliseconds timeout = 20s, ServerOptions options = {}) {
    // Every test that sends a callback uses the state "S" given here.
    auto listener = OAuthListener::start(port_, "S", std::move(options));
    ASSERT_TRUE(listener) << listener.error();
    // Assigning over a future from std::async first waits for the old task to end, so a loop that
    // calls start again must have taken the previous result.
    result_ = std::async(std::launch::async,
                         [l = std::move(*listener), timeout] { return l->wait(timeout); });
  }

  // Sends the target exactly as written.
  httplib::Result send(const std::string& method, const std::string& target) {
    httplib::Client client("127.0.0.1", port_);
    // Keep-alive off makes each send its own connection; URL encoding off sends targets byte for
    // byte, so %2B and + reach the listener as written.
    client.set_keep_alive(false);
    client.set_url_encode(false);
    // Any method other than GET or HEAD is sent as an empty POST.
    return method == "GET"    ? client.Get(target.c_str())
           : method == "HEAD" ? client.Head(target.c_str())
                              : client.Post(target.c_str(), "", "text/plain");
  }

  // A future's get can be called once, so result is read once per start.
  Result<std::string> result() { return result_.get(); }

  std::uint16_t port_ = testing::free_loopback_port();
  std::future<Result<std::string>> result_;
};

TEST_F(OAuthListenerTest, WaitsThroughOtherRequestsAndDeliversTheCode) {
  start();
  // Each target lacks a code, lacks the state, carries the wrong state or has only an
  // error_description; each must get the waiting text while the wait goes on.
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
  // With the code given twice, the test expects the last value, percent-decoded; the error key
  // beside a code does not make it a failure, and POST counts as well as GET.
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
  // Once the code is delivered the listener is gone, so a connect now fails.
  EXPECT_FALSE(send("GET", "/late?code=y&state=S")) << "the listener must be gone";
}

TEST_F(OAuthListenerTest, HeadRequestWithACodeEndsTheWait) {
  start();
  // HEAD counts too, and an empty code is delivered as an empty string.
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
  // With error_description present the failure text is that description with + decoded to spaces;
  // without it, the error value itself.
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
  // After the time-out the port no longer accepts connections.
  EXPECT_FALSE(send("GET", "/cb?code=late&state=S"));

  // A later connect can listen on the same port again.
  start(100ms);
  auto again = result();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "OAuth response timed out: timed out waiting on channel");
}

TEST_F(OAuthListenerTest, SecondListenerOnAPortInUseFailsWithTheSystemText) {
  start();
  // A second listener on the held port fails with the system's bind error, and the first still
  // delivers its code afterwards.
  auto second = wait_for_oauth_callback(port_, "T", 1s);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Failed to start OAuth server: Address already in use (os error 98)");
  ASSERT_TRUE(send("GET", "/cb?code=c&state=S"));
  EXPECT_EQ(result(), Result<std::string>("c"));
}

// The watcher is the first thread; without serving threads it serves alone.
TEST_F(OAuthListenerTest, ServesWithTheThreadsItCanMakeAndFailsWithoutAny) {
  // One allowed thread is the watcher alone; two and five leave room for serving threads.
  for (std::size_t allowed : {1, 2, 5}) {
    SCOPED_TRACE(allowed);
    ServerOptions options;
    options.make_thread = refusing_after(allowed);
    start(20s, options);
    auto waiting = send("GET", "/");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->body, "Waiting for Zoom authentication...");
    ASSERT_TRUE(send("GET", "/cb?code=c&state=S"));
    EXPECT_EQ(result(), Result<std::string>("c"));
  }

  ServerOptions no_threads;
  no_threads.make_thread = refusing_after(0);
  // With no thread at all the start fails with EAGAIN's text.
  auto none = OAuthListener::start(port_, "S", no_threads);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "Failed to start OAuth server: Resource temporarily unavailable (os error 11)");
  // A new start on the same port succeeds, which shows the failed start let the port go.
  EXPECT_TRUE(OAuthListener::start(port_, "S")) << "nothing is left holding the port";
}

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
    // The time-out case waits 4 s so it ends within the test; callback cases keep 20 s so only the
    // callback can end them.
    const auto limit = c.ending.empty() ? 4s : 20s;
    const auto began = std::chrono::steady_clock::now();
    TakenConnections taken;
    ServerOptions options;
    options.connection_taken = taken.hook();
    start(std::chrono::duration_cast<std::chrono::milliseconds>(limit), options);
    Crowd crowd(port_);
    // 16 connections in all: 5 trickling, 6 idle and 5 half sent.
    crowd.open({.trickling = 5, .idle = 6, .half_sent = 5});
    ASSERT_EQ(crowd.size(), 16u);
    // The ending is sent only once the hook has reported all 16 taken, so it arrives while they
    // are held.
    ASSERT_TRUE(taken.wait_for(16)) << "the listener never took them up";

    // For the time-out the wait should end at the start plus the limit; for a callback, when it is
    // sent. Either way the result must be ready within 3 s after that.
    auto ended = began + limit;
    if (!c.ending.empty()) {
      ended = std::chrono::steady_clock::now();
      auto answer = send("GET", c.ending);
      ASSERT_TRUE(answer);
      // A code is answered 200, an error 500.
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

// Raises the soft limit on descriptors to the hard one for one test.
class MoreDescriptors {
 public:
  MoreDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    rlimit raised = before_;
    // Soft limit raised to the hard limit; the destructor puts the old limits back.
    raised.rlim_cur = raised.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &raised);
  }
  ~MoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &before_); }
  rlim_t soft_limit() const {
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return now.rlim_cur;
  }

 private:
  rlimit before_{};
};

TEST_F(OAuthListenerTest, SixHundredOtherConnectionsNeitherDelayTheCallbackNorPileUp) {
  MoreDescriptors descriptors;
  // 600 client sockets plus the listener's end of each all live in this one process.
  ASSERT_GE(descriptors.soft_limit(), 1000u) << "the test needs 600 connections and their peers";
  TakenConnections taken;
  ServerOptions options;
  options.connection_taken = taken.hook();
  start(60s, options);

  Crowd before(port_);
  // 540 connections held before the callback: 180 of each kind.
  before.open({.trickling = 180, .idle = 180, .half_sent = 180});
  ASSERT_TRUE(taken.wait_for(540)) << "the listener never took them up";

  // More arrive while the callback does, a few milliseconds apart, until
  // the listener has ended.
  Crowd during(port_);
  std::promise<void> some_opened;
  // Opens up to 300 more, 3 ms apart, until a connect is refused because the listener has ended;
  // the 60th sets the promise so the callback goes out while more are still arriving.
  std::jthread opener([&] {
    const auto opened = [&](int count) {
      if (count == 60)
        some_opened.set_value();
    };
    during.open({.trickling = 100, .idle = 100, .half_sent = 100}, 3ms, opened, true);
  });
  ASSERT_EQ(some_opened.get_future().wait_for(20s), std::future_status::ready);
  const auto sent = std::chrono::steady_clock::now();
  auto answer = send("GET", "/oauth/callback?code=c&state=S");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
  // The wait must end within 2 s of sending the callback.
  ASSERT_EQ(result_.wait_until(sent + 2s), std::future_status::ready) << "the wait did not end";
  EXPECT_EQ(result(), Result<std::string>("c"));
  opener.join();
  // 540 before, plus at least the 60 opened during.
  EXPECT_GE(before.size() + during.size(), 600u);
  // Though over 600 were opened, the listener is expected never to have held more than 64 at once.
  EXPECT_LE(taken.most_held(), 64u);
}

// The server under the listener, with limits small enough to watch them.
class BoundedServerTest : public ::testing::Test {
 protected:
  // GET handlers block until released_ is set; POST echoes the request body. serving_threads
  // defaults to 4.
  void start(ConnectionLimits limits, std::size_t serving_threads = 4) {
    ServerOptions options;
    options.connections = limits;
    options.serving_threads = serving_threads;
    options.connection_taken = taken_.hook();
    server_.emplace(std::move(options));
    // Each GET counts itself and then waits on released_; the wait lets go of the mutex, so
    // release() can set the flag while handlers block.
    server_->routes().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
      }
      res.status = 200;
      res.set_content("ok", "text/plain");
    });
    server_->routes().Post(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 200;
      res.set_content(req.body, "text/plain");
    });
    ASSERT_TRUE(server_->start(port_));
  }
  void TearDown() override {
    // Handlers still blocked are released before the server is destroyed, so their threads can
    // return and the server can stop.
    release();
    server_.reset();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // False when fewer than `count` requests reached the handler within 20 s.
  bool wait_entered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return entered_ >= count; });
  }

  std::uint16_t port_ = testing::free_loopback_port();
  TakenConnections taken_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = true;  // GET answers at once unless a test holds it
  std::optional<BoundedServer> server_;
};

TEST_F(BoundedServerTest, ARequestIsServedOnlyWithinTheSizeLimit) {
  // A 4096-byte limit: a 5000-byte header gets no answer, while a 3000-byte body is echoed and the
  // answer says Connection: close.
  start({.request_limit = 4096});
  httplib::Client client("127.0.0.1", port_);
  auto big = client.Get("/", {{"X-Big", std::string(5000, 'a')}});
  EXPECT_FALSE(big) << big->status;
  auto small = client.Post("/", std::string(3000, 'b'), "text/plain");
  ASSERT_TRUE(small) << httplib::to_string(small.error());
  EXPECT_EQ(small->body, std::string(3000, 'b'));
  EXPECT_EQ(small->get_header_value("Connection"), "close");
}

TEST_F(BoundedServerTest, AConnectionWhoseRequestIsLateIsClosedUnanswered) {
  // A 300 ms request deadline: the idle connection, which never sends a byte, must be closed by
  // the server within the 20 s read.
  start({.request_deadline = 300ms});
  Crowd crowd(port_);
  crowd.open({.trickling = 1});
  const int idle = connect_to(port_);
  EXPECT_TRUE(closed_by_peer(idle, true));
  ::close(idle);
}

TEST_F(BoundedServerTest, ANewConnectionPastTheLimitClosesTheOldestStillArriving) {
  // With room for two, a third connection makes the server close the oldest one still arriving;
  // the other two stay open, checked without waiting.
  start({.most_held = 2});
  const int oldest = connect_to(port_);
  const int older = connect_to(port_);
  ASSERT_TRUE(taken_.wait_for(2));
  const int newest = connect_to(port_);
  ASSERT_TRUE(taken_.wait_for(3));
  EXPECT_TRUE(closed_by_peer(oldest, true));
  EXPECT_FALSE(closed_by_peer(older, false));
  EXPECT_FALSE(closed_by_peer(newest, false));
  EXPECT_LE(taken_.most_held(), 2u);
  for (int sock : {oldest, older, newest})
    ::close(sock);
}

TEST_F(BoundedServerTest, ANewConnectionIsClosedWhenEveryHeldOneIsBeingServed) {
  // released_ is cleared before start so both GETs block in the handler; with two serving threads
  // and room for two, every held connection is then being served.
  released_ = false;
  start({.most_held = 2}, 2);
  auto first =
      std::async(std::launch::async, [&] { return httplib::Client("127.0.0.1", port_).Get("/a"); });
  auto second =
      std::async(std::launch::async, [&] { return httplib::Client("127.0.0.1", port_).Get("/b"); });
  ASSERT_TRUE(wait_entered(2)) << "both requests are being served";
  const int refused = connect_to(port_);
  EXPECT_TRUE(closed_by_peer(refused, true));
  ::close(refused);
  // Once released, both blocked requests are answered "ok".
  release();
  for (auto* answer : {&first, &second}) {
    auto got = answer->get();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "ok");
  }
}

TEST(CallbackChannel, FirstResultStandsAndAClosedSenderEndsTheWait) {
  CallbackChannel channel;
  // The first send is accepted and the second refused, so wait returns "one" even with a zero
  // wait.
  EXPECT_TRUE(channel.send(std::string("one")));
  EXPECT_FALSE(channel.send(std::string("two")));
  EXPECT_EQ(channel.wait(0ms), Result<std::string>("one"));

  CallbackChannel closed;
  // With the sender closed and nothing sent, the wait ends with its own text rather than the
  // time-out text.
  closed.close_sender();
  auto outcome = closed.wait(10s);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "OAuth response timed out: channel is empty and sending half is closed");
}

}  // namespace
}  // namespace harvio::zoom
