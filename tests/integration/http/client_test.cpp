/*
 * Integration tests for http::Client, run against local servers: a scripted fake server that
 * records each request it gets, a bare httplib server whose body never ends, and a server that
 * answers every request with one fixed string. Two calls are exercised. send buffers a whole
 * answer into a Result. stream_get hands one head to a head callback, then body pieces to a chunk
 * callback, and can also tick a progress callback; a false return from any of these ends the
 * transfer as StreamEnd::stopped rather than as an error. Error texts are also checked: they must
 * never carry the URL's access_token or the host:port.
 */
#include "http/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "support/fake_zoom_server.hpp"
#include "support/local_http_server.hpp"
#include "support/raw_http_server.hpp"

namespace harvio::http {
namespace {

using testing::chunked_body;
using testing::FakeZoomServer;
using testing::FileSpec;
using testing::generated_content;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::raw_head;
using testing::RawHttpServer;

class HttpClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server that
  // could not bind.
  void SetUp() override { ASSERT_TRUE(server_.listening()); }

  // A streamed GET that collects what the callbacks saw.
  struct Seen {
    // Holds every head the callback received, so tests can require exactly one head even when
    // redirects were followed.
    std::vector<StreamHead> heads;
    std::string body;
    // Counts callback calls, not bytes; tests use it to see that a body arrived in several pieces.
    int chunks = 0;
  };
  // Streams one GET with an optional extra header; stop_at_head makes the head callback refuse the
  // body, and stop_after stops once at least that many body bytes have been collected.
  Result<StreamEnd> stream(const std::string& url, Seen& seen,
                           std::optional<Header> extra = std::nullopt, bool stop_at_head = false,
                           std::optional<std::size_t> stop_after = std::nullopt) {
    StreamRequest request{url, std::move(extra), {}};
    return client_.stream_get(
        request,
        [&](const StreamHead& head) {
          seen.heads.push_back(head);
          // Returning false here ends the transfer before any body byte is delivered.
          return !stop_at_head;
        },
        [&](std::span<const char> chunk) {
          seen.body.append(chunk.data(), chunk.size());
          ++seen.chunks;
          // Keeps going while the collected size is below the limit. With stop_after 3000 and
          // 1000-byte pieces, the third piece brings the body to 3000 and returns false.
          return !stop_after || seen.body.size() < *stop_after;
        });
  }

  // Declared before client_, so the client is destroyed first and never outlives the server it
  // talks to.
  FakeZoomServer server_;
  Client client_;
};

// Codes outside the table, such as 299 or 0, give a fixed placeholder text instead of an empty
// string.
TEST(ReasonPhrase, ComesFromTheTableOfStandardCodes) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(206), "Partial Content");
  EXPECT_EQ(reason_phrase(401), "Unauthorized");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(416), "Range Not Satisfiable");
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  EXPECT_EQ(reason_phrase(299), "<unknown status code>");
  EXPECT_EQ(reason_phrase(0), "<unknown status code>");
}

// An error status is still a successful Result: the 404 is an answer, and only transport failures
// become errors. Content length 12 is the size of "no such file".
TEST_F(HttpClientTest, BufferedGetAnswersStatusHeadersAndBodyAndSendsNoUserAgent) {
  server_.add_file("/a.txt", FileSpec::answer(404, "no such file", "text/plain"));
  auto response = client_.send({Method::get, server_.url_of("/a.txt"), {{"X-Test", "1"}}, {}, {}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->reason, "Not Found");
  EXPECT_EQ(response->content_type, "text/plain");
  EXPECT_EQ(response->content_length, 12u);
  EXPECT_EQ(response->body, "no such file");
  auto seen = server_.requests_to("/a.txt");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("X-Test"), "1");
  // The client must add no User-Agent header of its own; only the headers given in the request are
  // sent.
  EXPECT_FALSE(seen[0].has_header("User-Agent"));
}

TEST_F(HttpClientTest, PostSendsTheFormBody) {
  server_.add_file("/form", FileSpec::answer(200, "{}", "application/json"));
  auto response = client_.send({Method::post,
                                server_.url_of("/form"),
                                {{"Content-Type", "application/x-www-form-urlencoded"}},
                                "a=1&b=x+y",
                                {}});
  ASSERT_TRUE(response) << response.error();
  auto seen = server_.requests_to("/form");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "a=1&b=x+y");
  // The server decodes '+' as a space, so reading b as "x y" shows that the Content-Type header
  // reached it along with the unchanged body.
  EXPECT_EQ(seen[0].param("b"), "x y");
}

// Two buffered sends and one stream all come from the same remote port, so send and stream_get
// share one kept-alive connection.
TEST_F(HttpClientTest, RequestsOfOneClientShareTheConnection) {
  server_.add_file("/one", FileSpec::bytes("1"));
  ASSERT_TRUE(client_.send({Method::get, server_.url_of("/one"), {}, {}, {}}));
  ASSERT_TRUE(client_.send({Method::get, server_.url_of("/one"), {}, {}, {}}));
  Seen seen;
  ASSERT_TRUE(stream(server_.url_of("/one"), seen));
  auto requests = server_.requests_to("/one");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
  EXPECT_EQ(requests[1].remote_port, requests[2].remote_port);
}

// The 3xx answer of /rec never reaches the head callback; only the final 200 for /cdn is shown,
// with the length of the 1000 generated bytes.
TEST_F(HttpClientTest, RedirectsAreFollowedAndOnlyTheFinalHeadIsShown) {
  auto content = generated_content(1000);
  server_.add_file("/cdn/file.mp4", FileSpec::bytes(content));
  server_.add_file("/rec/file.mp4", FileSpec::redirect("/cdn/file.mp4"));
  Seen seen;
  auto end = stream(server_.url_of("/rec/file.mp4?access_token=secret"), seen);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, StreamEnd::finished);
  ASSERT_EQ(seen.heads.size(), 1u);
  EXPECT_EQ(seen.heads[0].status, 200);
  EXPECT_EQ(seen.heads[0].content_length, 1000u);
  EXPECT_EQ(seen.heads[0].content_type, "video/mp4");
  EXPECT_EQ(seen.body, content);
}

// A path that redirects to itself. Eleven requests reach it, the first plus ten redirects
// followed, before the client gives up. The error must name the redirect but not the token in the
// looping address.
TEST_F(HttpClientTest, TooManyRedirectsFailWithoutTheAddress) {
  server_.add_file("/loop", FileSpec::redirect("/loop?access_token=secret-token"));
  Seen seen;
  auto end = stream(server_.url_of("/loop?access_token=secret-token"), seen);
  ASSERT_FALSE(end);
  EXPECT_TRUE(seen.heads.empty());
  EXPECT_THAT(end.error(), HasSubstr("redirect"));
  EXPECT_THAT(end.error(), Not(HasSubstr("secret-token")));
  EXPECT_EQ(server_.requests_to("/loop").size(), 11u);
}

// Of a 10000-byte file, the range from 4000 leaves 10000 - 4000 = 6000 bytes, and the range header
// ends at index 9999. Pieces of 1000 bytes sent 5 ms apart make the chunk callback run several
// times.
TEST_F(HttpClientTest, RangeRequestDeliversTheRestInPieces) {
  auto content = generated_content(10'000);
  auto file_spec = FileSpec::bytes(content);
  file_spec.chunk_size = 1000;
  file_spec.delay = std::chrono::milliseconds(5);
  server_.add_file("/f", file_spec);
  Seen seen;
  auto end = stream(server_.url_of("/f"), seen, Header{"Range", "bytes=4000-"});
  ASSERT_TRUE(end) << end.error();
  ASSERT_EQ(seen.heads.size(), 1u);
  EXPECT_EQ(seen.heads[0].status, 206);
  EXPECT_EQ(seen.heads[0].reason, "Partial Content");
  EXPECT_EQ(seen.heads[0].content_length, 6000u);
  EXPECT_EQ(seen.heads[0].content_range, "bytes 4000-9999/10000");
  EXPECT_EQ(seen.body, content.substr(4000));
  EXPECT_GE(seen.chunks, 3);
  EXPECT_EQ(server_.requests_to("/f")[0].header("Range"), "bytes=4000-");
}

// The fake server is set up four ways: one ignores Range, one is plain, one is an HTML page, and
// one sends no Content-Length.
TEST_F(HttpClientTest, ServerAnswersThatTheDownloadReliesOn) {
  auto content = generated_content(100);
  auto ignoring = FileSpec::bytes(content);
  ignoring.ignore_range = true;
  server_.add_file("/ignoring", ignoring);
  server_.add_file("/plain", FileSpec::bytes(content));
  server_.add_file("/page", FileSpec::html_page());
  auto unsized = FileSpec::bytes(content);
  unsized.send_length = false;
  server_.add_file("/unsized", unsized);

  struct Case {
    std::string path;
    std::optional<Header> range;
    int status;
    std::optional<std::uint64_t> length;
    std::string body;
  };
  // An ignored Range gives 200 with all 100 bytes. A range that starts at 100 on a 100-byte file
  // is past the end, so it gives 416 with length 0. A missing file gives 404. An unsized answer
  // gives no length but still the whole body.
  const Case cases[] = {
      {"/ignoring", Header{"Range", "bytes=40-"}, 200, 100, content},
      {"/plain", Header{"Range", "bytes=100-"}, 416, 0, ""},
      {"/missing", Header{"Range", "bytes=40-"}, 404, std::nullopt, ""},
      {"/unsized", std::nullopt, 200, std::nullopt, content},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Seen seen;
    auto end = stream(server_.url_of(c.path), seen, c.range);
    ASSERT_TRUE(end) << end.error();
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].status, c.status);
    // A 200 stands for the whole file, so it must show no content_range even when a range was
    // asked for.
    if (c.status == 200) {
      EXPECT_EQ(seen.heads[0].content_range, std::nullopt);
    }
    // The body and length of the 404 come from the fake server's own error page, so they are not
    // checked.
    if (c.path != "/missing") {
      EXPECT_EQ(seen.heads[0].content_length, c.length);
      EXPECT_EQ(seen.body, c.body);
    }
  }
  Seen page;
  ASSERT_TRUE(stream(server_.url_of("/page"), page));
  EXPECT_EQ(page.heads[0].status, 200);
  // Only a substring is required, because the content type may carry a charset parameter.
  EXPECT_THAT(page.heads[0].content_type, HasSubstr("text/html"));
}

// Stopping at the head counts as success with StreamEnd::stopped, and no chunk is delivered.
TEST_F(HttpClientTest, HeadCallbackCanStopBeforeTheBody) {
  server_.add_file("/f", FileSpec::bytes(generated_content(5000)));
  Seen seen;
  auto end = stream(server_.url_of("/f"), seen, std::nullopt, /*stop_at_head=*/true);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, StreamEnd::stopped);
  EXPECT_EQ(seen.chunks, 0);
}

// The file is 100000 bytes, sent as 1000-byte pieces 2 ms apart, so the stop at 3000 bytes lands
// long before the end.
TEST_F(HttpClientTest, ChunkCallbackCanStopTheTransfer) {
  auto file_spec = FileSpec::bytes(generated_content(100'000));
  file_spec.chunk_size = 1000;
  file_spec.delay = std::chrono::milliseconds(2);
  server_.add_file("/f", file_spec);
  Seen seen;
  auto end = stream(server_.url_of("/f"), seen, std::nullopt, false, 3000);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, StreamEnd::stopped);
  EXPECT_LT(seen.body.size(), 100'000u);
  // The client stays usable after a stopped transfer.
  Seen again;
  // The second, complete transfer on the same client shows that a stopped transfer leaves no
  // broken connection behind.
  auto second = stream(server_.url_of("/f"), again);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(again.body.size(), 100'000u);
}

// The server drops the connection after 2500 of the 10000 bytes. The head and those 2500 bytes are
// delivered first, and then the call fails.
TEST_F(HttpClientTest, CutBodyFailsAfterTheHead) {
  auto file_spec = FileSpec::bytes(generated_content(10'000));
  file_spec.chunk_size = 1000;
  file_spec.cut_after = 2500;
  server_.add_file("/f", file_spec);
  Seen seen;
  auto end = stream(server_.url_of("/f?access_token=secret-token"), seen);
  ASSERT_FALSE(end);
  ASSERT_EQ(seen.heads.size(), 1u);
  EXPECT_EQ(seen.body.size(), 2500u);
  EXPECT_FALSE(end.error().empty());
  EXPECT_THAT(end.error(), Not(HasSubstr("secret-token")));
  EXPECT_THAT(end.error(), Not(HasSubstr("127.0.0.1:")));
}

TEST_F(HttpClientTest, RefusedConnectionFailsBeforeTheHeadWithoutTheAddress) {
  // A server is started in an inner scope only to learn a port, then destroyed, so connecting to
  // that port is refused.
  int port = 0;
  {
    FakeZoomServer gone;
    port = gone.port();
  }
  auto url = "http://127.0.0.1:" + std::to_string(port) + "/f?access_token=secret-token";
  Seen seen;
  auto end = stream(url, seen);
  ASSERT_FALSE(end);
  EXPECT_TRUE(seen.heads.empty());
  // "onnect" matches both "Connect" and "connect", whichever case the error uses.
  EXPECT_THAT(end.error(), HasSubstr("onnect"));
  EXPECT_THAT(end.error(), Not(HasSubstr("secret-token")));
  // The buffered path must also keep the token out of its connection error.
  auto buffered = client_.send({Method::get, url, {}, {}, {}});
  ASSERT_FALSE(buffered);
  EXPECT_THAT(buffered.error(), Not(HasSubstr("secret-token")));
}

// Ten bytes arrive every 3 s, so a whole 1 s window can pass with fewer than 1 byte. That trips
// the low-speed limit after the head has already been delivered.
TEST_F(HttpClientTest, StalledTransferEndsByTheLowSpeedLimit) {
  auto file_spec = FileSpec::bytes(generated_content(100));
  file_spec.chunk_size = 10;
  file_spec.delay = std::chrono::milliseconds(3000);
  server_.add_file("/slow", file_spec);
  StreamRequest request{server_.url_of("/slow"), std::nullopt, {}};
  request.timeouts.low_speed_bytes = 1;
  request.timeouts.low_speed_time = std::chrono::seconds(1);
  bool head = false;
  auto end = client_.stream_get(
      request,
      [&](const StreamHead&) {
        head = true;
        return true;
      },
      [](std::span<const char>) { return true; });
  ASSERT_FALSE(end);
  EXPECT_TRUE(head);
  EXPECT_THAT(end.error(), HasSubstr("peration"));  // "Operation too slow..."
}

// An exception thrown by a callback is caught and turned into the error text "callback failed: "
// followed by its message.
TEST_F(HttpClientTest, CallbackExceptionBecomesTheFailureText) {
  server_.add_file("/f", FileSpec::bytes("abc"));
  auto end = client_.stream_get(
      {server_.url_of("/f"), std::nullopt, {}}, [](const StreamHead&) { return true; },
      [](std::span<const char>) -> bool { throw std::runtime_error("disk on fire"); });
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "callback failed: disk on fire");
}

// Two 50-byte pieces are sent 20 s apart. The fourth argument is a progress callback that keeps
// running while no bytes arrive, and its false return stops the transfer.
TEST_F(HttpClientTest, ProgressIsReportedWhileTheBodyStallsAndCanStopTheTransfer) {
  using Clock = std::chrono::steady_clock;
  auto file_spec = FileSpec::bytes(generated_content(100));
  file_spec.chunk_size = 50;
  file_spec.delay = std::chrono::seconds(20);
  server_.add_file("/stalled", file_spec);
  std::optional<Clock::time_point> head_at;
  std::optional<Clock::time_point> stop_at;
  int ticks_after_head = 0;
  auto end = client_.stream_get(
      {server_.url_of("/stalled"), std::nullopt, {}},
      [&](const StreamHead&) {
        head_at = Clock::now();
        return true;
      },
      [](std::span<const char>) { return true; },
      [&] {
        // Ticks before the head are ignored, so the count covers only the stall after the first
        // piece.
        if (!head_at)
          return true;
        ++ticks_after_head;
        if (Clock::now() - *head_at < std::chrono::milliseconds(2500))
          return true;
        stop_at = Clock::now();
        return false;
      });
  auto returned_at = Clock::now();
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, StreamEnd::stopped);
  ASSERT_TRUE(stop_at);
  // About once a second while no byte came, and the stop took effect at once
  // (the next piece was due 20 s after the head).
  EXPECT_GE(ticks_after_head, 2);
  // The return comes within 5 s of the false tick, far sooner than the 20 s until the next piece,
  // so a stop does not wait for data.
  EXPECT_LT(returned_at - *stop_at, std::chrono::seconds(5));
}

// A server whose answer never ends.
class EndlessBody {
 public:
  // Each provider call writes 64 KiB of spaces and returns the result of sink.write, so the body
  // only stops when a write fails.
  EndlessBody() {
    local_.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
        const std::string piece(64 * 1024, ' ');
        return sink.write(piece.data(), piece.size());
      });
    });
    // The start result is kept rather than asserted here; tests must check started() themselves.
    started_ = local_.start();
  }
  bool started() const { return started_; }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(local_.port()) + "/endless";
  }

 private:
  test::LocalHttpServer<httplib::Server> local_;
  bool started_ = false;
};

// The default client must give up on an endless body. The status still comes back, body_complete
// is false, and a capacity under 1024 shows the body's memory was given up, not just cleared.
TEST_F(HttpClientTest, BufferedAnswerPastItsCapCountsAsBrokenOffAndIsDropped) {
  EndlessBody endless;
  ASSERT_TRUE(endless.started());
  auto response = client_.send({Method::get, endless.url(), {}, {}, {}});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_FALSE(response->body_complete);
  EXPECT_TRUE(response->body.empty());
  EXPECT_LT(response->body.capacity(), 1024u);

  // With a 1 MiB cap, exactly 1 MiB is complete, 1 MiB plus one byte is dropped, and 3 MiB without
  // a Content-Length is dropped too. So the cap holds even when no length is declared.
  constexpr std::size_t cap = 1024 * 1024;
  server_.add_file("/at-cap", FileSpec::bytes(generated_content(cap)));
  server_.add_file("/past-cap", FileSpec::bytes(generated_content(cap + 1)));
  auto unsized = FileSpec::bytes(generated_content(3 * cap));
  unsized.send_length = false;
  server_.add_file("/unsized-past-cap", unsized);
  ClientOptions options;
  options.max_buffered_body = cap;
  Client capped(options);
  struct Case {
    std::string path;
    bool complete;
  };
  for (const auto& c :
       {Case{"/at-cap", true}, Case{"/past-cap", false}, Case{"/unsized-past-cap", false}}) {
    SCOPED_TRACE(c.path);
    auto answer = capped.send({Method::get, server_.url_of(c.path), {}, {}, {}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body_complete, c.complete);
    EXPECT_EQ(answer->body.size(), c.complete ? cap : 0u);
  }
}

// Answers whose framing only a hand-written server sends: each is one head
// handed over once, with the headers that came after a folded line, and a
// body framed by its chunks alone.
TEST(HttpClientFraming, EachAnswerHasOneHeadWithAllItsHeaders) {
  // A 600 KiB body, large enough that the chunked answer arrives over many reads.
  const auto large = generated_content(600 * 1024);
  struct Case {
    std::string name;
    std::string answer;
    int status;
    std::string content_type;
    std::optional<std::uint64_t> content_length;
    std::string body;
  };
  // folded_lines continues a header on lines that start with space or tab, so the Content-Type
  // becomes "text/html; charset=utf-8". length_beside_chunks lets the chunks frame the body,
  // giving 100 bytes and no content_length despite the declared 1048576. interim_head_first skips
  // the 100 head.
  const Case cases[] = {
      {"trailer_of_white_space",
       raw_head("HTTP/1.1 200 OK", {"Content-Type: video/mp4", "Transfer-Encoding: chunked"}) +
           chunked_body(large, " \r\n"),
       200, "video/mp4", std::nullopt, large},
      {"folded_lines",
       raw_head("HTTP/1.1 200 OK", {"X-Note: a", " ", "Content-Type: text/html;", "\tcharset=utf-8",
                                    "Content-Length: 4"}) +
           "<p/>",
       200, "text/html; charset=utf-8", 4, "<p/>"},
      {"length_beside_chunks",
       raw_head("HTTP/1.1 200 OK", {"Content-Length: 1048576", "Transfer-Encoding: chunked"}) +
           chunked_body(std::string(100, 'x')),
       200, "", std::nullopt, std::string(100, 'x')},
      {"interim_head_first",
       "HTTP/1.1 100 Continue\r\n\r\n" + raw_head("HTTP/1.1 200 OK", {"Content-Length: 3"}) + "abc",
       200, "", 3, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server gives every request the same bytes, so the later buffered send sees the same
    // answer as the stream.
    RawHttpServer server([&](const std::string&) { return c.answer; });
    ASSERT_TRUE(server.listening());
    Client client;
    std::vector<StreamHead> heads;
    std::string body;
    auto end = client.stream_get(
        {server.url_of("/f"), std::nullopt, {}},
        [&](const StreamHead& head) {
          heads.push_back(head);
          return true;
        },
        [&](std::span<const char> chunk) {
          body.append(chunk.data(), chunk.size());
          return true;
        });
    ASSERT_TRUE(end) << end.error();
    EXPECT_EQ(*end, StreamEnd::finished);
    EXPECT_EQ(heads.size(), 1u);
    // EXPECT does not stop the loop, so this skip keeps heads[0] from being read when no head
    // came.
    if (heads.empty())
      continue;
    EXPECT_EQ(heads[0].status, c.status);
    EXPECT_EQ(heads[0].content_type, c.content_type);
    EXPECT_EQ(heads[0].content_length, c.content_length);
    EXPECT_TRUE(body == c.body) << body.size() << " bytes";

    // send must parse the same framing the same way, with a complete body.
    auto buffered = client.send({Method::get, server.url_of("/f"), {}, {}, {}});
    ASSERT_TRUE(buffered) << buffered.error();
    EXPECT_TRUE(buffered->body_complete);
    EXPECT_EQ(buffered->content_type, c.content_type);
    EXPECT_EQ(buffered->content_length, c.content_length);
    EXPECT_TRUE(buffered->body == c.body) << buffered->body.size() << " bytes";
  }
}

}  // namespace
}  // namespace harvio::http
