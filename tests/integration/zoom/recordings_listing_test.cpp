/*
 * Tests fetch_all_recordings and fetch_recordings_window against local HTTP servers. A
 * FakeZoomServer fixture holds meetings, one accepted access token and canned listing failures,
 * and records every request, so tests can check which 30-day windows were asked for, how pages are
 * followed, how meetings and files become db::Recording rows, and how each failure is reported per
 * window, with the token redacted and the body quoted up to a bound. PagingServer hands out
 * next_page_token values from a function of the page number and keeps each raw target, for the
 * tests of token encoding, repeated tokens, the page cap and the bound on listed files.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <mutex>

#include "support/colliding_keys.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/local_http_server.hpp"
#include "support/raw_http_server.hpp"
#include "zoom/api.hpp"

namespace harvio::zoom {
namespace {

using testing::CannedAnswer;
using ::testing::ElementsAre;
using testing::FakeZoomServer;
using ::testing::HasSubstr;
using testing::ListingFailure;
using ::testing::Not;
using namespace std::chrono;

constexpr std::string_view token = "access-token-1";
// A fixed today makes every window's dates known in advance.
const sys_days today = sys_days(2026y / March / 1);

// Gives `files` MP4 files per meeting with ids "<id>-f<i>", so meeting(3, ...) with one file lists
// as "3-f0" and ids() shows which meetings were listed.
json::Value meeting(std::uint64_t id, std::string start, int files = 1) {
  json::Value recording_files = json::Value::array();
  for (int i = 0; i < files; ++i)
    recording_files.push_back({{"id", fmt::format("{}-f{}", id, i)},
                               {"file_type", "MP4"},
                               {"file_size", 100},
                               {"download_url", fmt::format("https://dl/{}/{}", id, i)},
                               {"recording_type", "shared_screen"}});
  return {{"id", id},          {"topic", fmt::format("Meeting {}", id)},
          {"host_id", "host"}, {"start_time", start},
          {"duration", 30},    {"recording_files", recording_files}};
}

std::vector<std::string> ids(const std::vector<db::Recording>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows)
    out.push_back(row.id);
  return out;
}

class RecordingsListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    server_.add_access_token(std::string(token));
  }

  // Only a window's first page has no next_page_token, so keeping just those requests gives one
  // from/to pair per window, in order.
  std::vector<std::pair<std::string, std::string>> windows_asked() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& request : server_.requests_to("/v2/users/me/recordings")) {
      if (request.param("next_page_token").empty())
        out.emplace_back(request.param("from"), request.param("to"));
    }
    return out;
  }

  FakeZoomServer server_;
};

TEST_F(RecordingsListingTest, WindowsGoBackThirtyDaysAtATimeFromToday) {
  auto listing = fetch_all_recordings(server_.endpoints(), token, 3, today);
  EXPECT_EQ(listing.windows_listed, 3);
  EXPECT_TRUE(listing.failed_windows.empty());
  // Each window covers 30 days and ends where the previous one starts: 2026-03-01 less 30 days is
  // 2026-01-30, then 2025-12-31, then 2025-12-01.
  EXPECT_THAT(windows_asked(), ElementsAre(std::pair{"2026-01-30", "2026-03-01"},
                                           std::pair{"2025-12-31", "2026-01-30"},
                                           std::pair{"2025-12-01", "2025-12-31"}));
  // A limit of 1 or below still lists exactly one window.
  for (int limit : {1, 0, -5}) {
    server_.clear_requests();
    auto one = fetch_all_recordings(server_.endpoints(), token, limit, today);
    EXPECT_EQ(one.windows_listed, 1);
    EXPECT_THAT(windows_asked(), ElementsAre(std::pair{"2026-01-30", "2026-03-01"}));
  }
}

TEST_F(RecordingsListingTest, PagesAreFollowedWithTheTokenAndOneConnection) {
  // Page size 2 over 5 meetings gives three pages: 2, 2 and 1.
  server_.set_page_size(2);
  for (std::uint64_t id = 1; id <= 5; ++id)
    server_.add_meeting(meeting(id, fmt::format("2026-02-0{}T10:00:00Z", id)));
  auto listing = fetch_all_recordings(server_.endpoints(), token, 1, today);
  EXPECT_THAT(ids(listing.rows), ElementsAre("1-f0", "2-f0", "3-f0", "4-f0", "5-f0"));

  auto requests = server_.requests_to("/v2/users/me/recordings");
  ASSERT_EQ(requests.size(), 3u);
  // The first page carries only from and to; later pages add next_page_token after them.
  EXPECT_EQ(requests[0].query, "from=2026-01-30&to=2026-03-01");
  EXPECT_THAT(requests[1].query, HasSubstr("from=2026-01-30&to=2026-03-01&next_page_token="));
  EXPECT_FALSE(requests[2].param("next_page_token").empty());
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("Authorization"), "Bearer access-token-1");
    EXPECT_FALSE(request.has_header("User-Agent"));
    // The same client port on every request shows all three pages came over one connection.
    EXPECT_EQ(request.remote_port, requests[0].remote_port);
  }
}

// A file keeps its own id; one without an id, or with a null id, gets "<meeting>_<lowercased
// type>_<position>", as 123_mp4_1 for the second file. Meeting 9 has no recording_files and gives
// no row.
TEST_F(RecordingsListingTest, RowsAreMappedFromMeetingsAndFiles) {
  server_.add_meeting(json::parse(R"({
    "id": 123, "topic": "Standup", "host_id": "h1", "start_time": "2026-02-10T09:00:00Z",
    "duration": 15, "recording_files": [
      {"id": "abc", "file_type": "MP4", "file_size": 5, "download_url": "u1",
       "recording_start": "2026-02-10T09:01:00Z", "recording_type": "speaker_view"},
      {"file_type": "MP4", "download_url": "u2", "recording_type": "audio_only"},
      {"id": null, "file_type": "TXT", "download_url": "u3", "recording_type": "chat_file"},
      {"file_type": "MP4", "file_size": -1, "download_url": "u4", "recording_type": "x"}]})")
                          .value());
  server_.add_meeting(json::parse(R"({"id": 9, "topic": "t", "host_id": "h",
    "start_time": "2026-02-11T09:00:00Z", "duration": 1})")
                          .value());
  auto listing = fetch_all_recordings(server_.endpoints(), token, 1, today);
  ASSERT_EQ(listing.rows.size(), 4u);
  EXPECT_THAT(ids(listing.rows), ElementsAre("abc", "123_mp4_1", "123_txt_2", "123_mp4_3"));
  // The first file has recording_start and keeps it; the second falls back to the meeting's
  // start_time.
  EXPECT_EQ(listing.rows[0].start_time, "2026-02-10T09:01:00Z");
  EXPECT_EQ(listing.rows[1].start_time, "2026-02-10T09:00:00Z");
  // A file without file_size gets 0.
  EXPECT_EQ(listing.rows[1].file_size, 0);
  EXPECT_EQ(listing.rows[2].recording_type, "chat_file");
  EXPECT_EQ(listing.rows[2].meeting_id, "123");
  // Every new row starts as "pending".
  EXPECT_EQ(listing.rows[2].download_status, "pending");
  // A negative size is unknown.
  EXPECT_EQ(listing.rows[3].file_size, 0);
}

TEST_F(RecordingsListingTest, ARecordingOnTheSharedDayIsListedByBothWindows) {
  // 2026-01-30 ends the second window and starts the first, so one meeting on that day is listed
  // twice; nothing removes the repeat.
  server_.add_meeting(meeting(1, "2026-01-30T12:00:00Z"));
  auto listing = fetch_all_recordings(server_.endpoints(), token, 2, today);
  EXPECT_THAT(ids(listing.rows), ElementsAre("1-f0", "1-f0"));
}

TEST_F(RecordingsListingTest, AFailedPageKeepsEarlierPagesAndTheNextWindowFollows) {
  // With one meeting per page, the first window's second page fails: meeting 1 from its first page
  // is kept, meeting 2 is lost, and the second window still lists meeting 3.
  server_.set_page_size(1);
  server_.add_meeting(meeting(1, "2026-02-20T10:00:00Z"));
  server_.add_meeting(meeting(2, "2026-02-21T10:00:00Z"));
  server_.add_meeting(meeting(3, "2026-01-10T10:00:00Z"));
  server_.add_listing_failure(
      {"2026-01-30", 1, ListingFailure::Kind::status, CannedAnswer{500, "boom", "text/plain"}});
  auto listing = fetch_all_recordings(server_.endpoints(), token, 2, today);
  EXPECT_THAT(ids(listing.rows), ElementsAre("1-f0", "3-f0"));
  EXPECT_EQ(listing.windows_listed, 2);
  EXPECT_THAT(listing.failed_windows,
              ElementsAre(FailedWindow{"2026-01-30", "2026-03-01",
                                       "Zoom API error (500 Internal Server Error): boom"}));
}

TEST_F(RecordingsListingTest, EveryWindowFailingIsReportedWindowByWindow) {
  server_.add_meeting(meeting(1, "2026-02-20T10:00:00Z"));
  // An unknown token makes the fake server answer 401 everywhere; every window is still asked and
  // reported on its own.
  auto listing = fetch_all_recordings(server_.endpoints(), "revoked-token", 3, today);
  EXPECT_TRUE(listing.rows.empty());
  EXPECT_EQ(listing.windows_listed, 3);
  ASSERT_EQ(listing.failed_windows.size(), 3u);
  EXPECT_EQ(listing.failed_windows[2].from, "2025-12-01");
  EXPECT_EQ(listing.failed_windows[2].to, "2025-12-31");
  for (const auto& failed : listing.failed_windows)
    EXPECT_EQ(
        failed.text,
        R"(Zoom API error (401 Unauthorized): {"code":124,"message":"Invalid access token."})");
}

TEST_F(RecordingsListingTest, BodiesThatAreNoListingFailTheirWindow) {
  server_.add_meeting(meeting(1, "2026-02-20T10:00:00Z"));
  server_.add_meeting(meeting(2, "2026-01-20T10:00:00Z"));
  // The first window gets a body that is not JSON and the second one missing a field, so meetings
  // 1 and 2 are both lost and the third window has nothing to add.
  server_.add_listing_failure({"2026-01-30", std::nullopt, ListingFailure::Kind::not_json, {}});
  server_.add_listing_failure(
      {"2025-12-31", std::nullopt, ListingFailure::Kind::missing_field, {}});
  auto listing = fetch_all_recordings(server_.endpoints(), token, 3, today);
  EXPECT_TRUE(listing.rows.empty());
  ASSERT_EQ(listing.failed_windows.size(), 2u);
  for (const auto& failed : listing.failed_windows)
    EXPECT_EQ(failed.text, "Failed to parse Zoom recordings list: error decoding response body");
}

TEST_F(RecordingsListingTest, APageNestedTooDeepFailsItsWindowAndTheNextOneFollows) {
  // Depth 100000 inside a skipped key: once enough to overflow the stack.
  const auto deep = R"({"skipped":)" + std::string(100000, '[') + std::string(100000, ']') +
                    R"(,"next_page_token":"","meetings":[]})";
  server_.add_meeting(meeting(3, "2026-01-10T10:00:00Z"));
  server_.add_listing_failure(
      {"2026-01-30", std::nullopt, ListingFailure::Kind::status, CannedAnswer{200, deep}});
  auto listing = fetch_all_recordings(server_.endpoints(), token, 2, today);
  EXPECT_THAT(ids(listing.rows), ElementsAre("3-f0"));
  EXPECT_THAT(listing.failed_windows,
              ElementsAre(FailedWindow{"2026-01-30", "2026-03-01",
                                       "Failed to parse Zoom recordings list: recursion limit "
                                       "exceeded"}));
}

TEST_F(RecordingsListingTest, PageThatBreaksOffFailsAsAnUnreadableBody) {
  // Served as a file below "/cut", so that the answer can be cut mid-body.
  auto cut = testing::FileSpec::bytes(R"({"next_page_token":"","meetings":[]}                )");
  cut.content_type = "application/json";
  cut.chunk_size = 10;
  cut.cut_after = 20;
  server_.add_file("/cut/v2/users/me/recordings", cut);
  auto endpoints = server_.endpoints();
  // "/cut" is put ahead of the listing path so the request reaches the file.
  endpoints.api_base += "/cut";
  auto listing = fetch_all_recordings(endpoints, token, 1, today);
  ASSERT_EQ(listing.failed_windows.size(), 1u);
  EXPECT_EQ(listing.failed_windows[0].text,
            "Failed to parse Zoom recordings list: error decoding response body");
}

TEST_F(RecordingsListingTest, UnreachableServerFailsEveryWindowWithoutShowingTheToken) {
  Endpoints dead;
  {
    // The server is destroyed at the end of this block, leaving endpoints that point at a closed
    // port.
    FakeZoomServer gone;
    dead = gone.endpoints();
  }
  auto listing = fetch_all_recordings(dead, token, 2, today);
  ASSERT_EQ(listing.failed_windows.size(), 2u);
  for (const auto& failed : listing.failed_windows) {
    EXPECT_THAT(failed.text, HasSubstr("Failed to connect to Zoom API: "));
    // The connect error must not carry the token.
    EXPECT_THAT(failed.text, Not(HasSubstr(std::string(token))));
  }
}

TEST_F(RecordingsListingTest, AnErrorBodyThatEchoesTheTokenIsRedacted) {
  server_.add_listing_failure(
      {std::nullopt, std::nullopt, ListingFailure::Kind::status,
       CannedAnswer{400, R"(bad token access-token-1 \u0061ccess-token-1 access%2dtoken-1)",
                    "text/plain"}});
  auto listing = fetch_all_recordings(server_.endpoints(), token, 1, today);
  ASSERT_EQ(listing.failed_windows.size(), 1u);
  EXPECT_EQ(listing.failed_windows[0].text,
            "Zoom API error (400 Bad Request): bad token [redacted] [redacted] [redacted]");
}

TEST_F(RecordingsListingTest, AHugeErrorBodyIsQuotedUpToItsBound) {
  server_.add_listing_failure({std::nullopt, std::nullopt, ListingFailure::Kind::status,
                               CannedAnswer{500, std::string(16 << 20, 'x'), "text/plain"}});
  auto listing = fetch_all_recordings(server_.endpoints(), token, 1, today);
  ASSERT_EQ(listing.failed_windows.size(), 1u);
  EXPECT_EQ(listing.failed_windows[0].text, "Zoom API error (500 Internal Server Error): " +
                                                std::string(4096, 'x') + "\xE2\x80\xA6");
}

TEST(RecordingsTimeBound, APageThatTricklesFailsOnceTheBoundHasPassed) {
  const std::string body = R"({"next_page_token":"","meetings":[]})";
  // substr(17) drops the 17-character status line "HTTP/1.1 200 OK\r\n", leaving the headers that
  // the first case sends after its own status line.
  const std::string rest_of_head = testing::json_head(body.size()).substr(17);
  struct Case {
    std::string at_once, trickled, rest;
    std::string text;  // the whole text, or its start when it ends with ": "
  };
  // In the first case a header value trickles, so the head is unfinished when the 2 s bound
  // passes, which is reported as a connect failure. In the second the head promises six bytes
  // beyond the body and those six spaces trickle first, so the late body fails to decode.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nX-Slow: ", "aaaaaa", "\r\n" + rest_of_head + body,
       "Failed to connect to Zoom API: "},
      {testing::json_head(6 + body.size()), "      ", body,
       "Failed to parse Zoom recordings list: error decoding response body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::RawHttpServer server(testing::PacedAnswer{c.at_once, c.trickled, c.rest});
    ASSERT_TRUE(server.listening());
    Endpoints endpoints;
    endpoints.api_base = server.url_of("");
    auto listing =
        fetch_all_recordings(endpoints, token, 1, today, {.answer_time = std::chrono::seconds(2)});
    ASSERT_EQ(listing.failed_windows.size(), 1u);
    const auto& text = listing.failed_windows[0].text;
    if (c.text.ends_with(": "))
      EXPECT_THAT(text, ::testing::StartsWith(c.text));
    else
      EXPECT_EQ(text, c.text);
  }
}

// A listing server whose page n (from 1) carries the next_page_token that
// `token_of(n)` gives and `files_per_page` recording files; it keeps the raw
// query of every request.
class PagingServer {
 public:
  explicit PagingServer(std::function<std::string(int)> token_of, int files_per_page = 0)
      : token_of_(std::move(token_of)) {
    local_.server().Get(
        "/v2/users/me/recordings",
        [this, files_per_page](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mutex_);
          targets_.push_back(req.target);
          // n is one plus the number of requests before this one, so pages count across every
          // window the server serves.
          const int n = static_cast<int>(targets_.size());
          json::Value meetings = json::Value::array();
          if (files_per_page > 0)
            meetings.push_back(
                meeting(static_cast<std::uint64_t>(n), "2026-02-10T09:00:00Z", files_per_page));
          const json::Value page{{"next_page_token", token_of_(n)}, {"meetings", meetings}};
          res.set_content(json::write(page), "application/json");
        });
    // The keep-alive count is raised so one client connection can stay open across ten thousand
    // pages.
    local_.server().set_keep_alive_max_count(100000);
    local_.server().set_tcp_nodelay(true);
    local_.start();
  }

  Endpoints endpoints() const {
    Endpoints endpoints;
    endpoints.api_base = fmt::format("http://127.0.0.1:{}", local_.port());
    return endpoints;
  }
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  std::function<std::string(int)> token_of_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
  // Last, so that it stops before the handler's state goes.
  test::LocalHttpServer<httplib::Server> local_;
};

TEST(RecordingsPaging, ThePageTokenIsPercentEncodedAndTheDatesKeepTheirForm) {
  // Spaces, reserved characters, non-ASCII bytes and % itself: the expected target shows each
  // percent-encoded byte by byte, while ~ and the dates stay as written.
  const std::string odd = "a b+c#d&e=/\xC3\xA9%~";
  PagingServer server([&](int page) { return page == 1 ? odd : ""; });
  http::Client client;
  std::vector<db::Recording> rows;
  auto listed =
      fetch_recordings_window(client, server.endpoints(), token, "2026-01-30", "2026-03-01", rows);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_THAT(server.targets(), ElementsAre("/v2/users/me/recordings?from=2026-01-30&to=2026-03-01",
                                            "/v2/users/me/recordings?from=2026-01-30&to=2026-03-01"
                                            "&next_page_token=a%20b%2Bc%23d%26e%3D%2F%C3%A9%25~"));
}

TEST(RecordingsPaging, ARepeatedPageTokenFailsTheWindow) {
  // Page 3 hands out the token of page 1 again; page 50 ends the listing, so
  // that a listing that missed the repeat ends too.
  PagingServer server([](int page) {
    // Pages 1 and 2 give t1 and t2, and page 3 gives t1 again.
    return page == 50 ? "" : page == 3 ? "t1" : fmt::format("t{}", page);
  });
  http::Client client;
  std::vector<db::Recording> rows;
  auto listed =
      fetch_recordings_window(client, server.endpoints(), token, "2026-01-30", "2026-03-01", rows);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "Failed to list recordings: the same next_page_token came twice");
  // The repeat is caught from page 3's token, so no fourth page is asked for.
  EXPECT_EQ(server.targets().size(), 3u);
}

TEST(RecordingsPaging, TokensAreComparedWholeNotByTheirHash) {
  // Two strings with equal std::hash values, as the next assertion checks.
  const auto colliding = testing::colliding_keys(2, 0x70c3);
  ASSERT_EQ(std::hash<std::string>{}(colliding[0]), std::hash<std::string>{}(colliding[1]));
  const std::string long_token(5000, 'x');
  struct Case {
    std::vector<std::string> tokens;  // of pages 1, 2, ...; then an empty one
    std::string outcome;
  };
  // Distinct tokens with the same hash pass, long tokens that differ only at the end pass, and a
  // long token given again after another one fails.
  const Case cases[] = {
      {{colliding[0], colliding[1]}, ""},
      {{long_token, long_token + "y"}, ""},
      {{long_token, "t", long_token},
       "Failed to list recordings: the same next_page_token came twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    PagingServer server([&](int page) {
      return page <= static_cast<int>(c.tokens.size()) ? c.tokens[page - 1] : "";
    });
    http::Client client;
    std::vector<db::Recording> rows;
    auto listed = fetch_recordings_window(client, server.endpoints(), token, "2026-01-30",
                                          "2026-03-01", rows);
    EXPECT_EQ(listed ? "" : listed.error(), c.outcome);
    // A success costs one request per token plus the page with the empty token; a failure stops at
    // the page that repeated a token.
    EXPECT_EQ(server.targets().size(), c.outcome.empty() ? c.tokens.size() + 1 : c.tokens.size());
  }
}

TEST(RecordingsPaging, AWindowMayHaveTenThousandPagesAndNoMore) {
  struct Case {
    int last_page;  // the page with an empty token
    std::string outcome;
  };
  // 10000 pages are allowed. With the empty token on page 10050, the 10000th page's token is not
  // followed and the window fails after 10000 requests.
  const Case cases[] = {{10000, ""}, {10050, "Failed to list recordings: more than 10000 pages"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_page);
    PagingServer server(
        [&](int page) { return page == c.last_page ? "" : fmt::format("t{}", page); });
    http::Client client;
    std::vector<db::Recording> rows;
    auto listed = fetch_recordings_window(client, server.endpoints(), token, "2026-01-30",
                                          "2026-03-01", rows);
    EXPECT_EQ(listed ? "" : listed.error(), c.outcome);
    EXPECT_EQ(server.targets().size(), 10000u);
  }
}

TEST(RecordingsFileBound, APageThatWouldPassTheBoundFailsItsWindowAndIsNotKept) {
  struct Case {
    std::size_t bound;
    std::string outcome;
    std::size_t rows;
  };
  // Three pages of 10 files, the third the last.
  const Case cases[] = {
      {30, "", 30},
      {29, "Failed to list recordings: more than 29 recording files", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    PagingServer server([](int page) { return page == 3 ? "" : fmt::format("t{}", page); }, 10);
    http::Client client;
    std::vector<db::Recording> rows;
    auto listed = fetch_recordings_window(client, server.endpoints(), token, "2026-01-30",
                                          "2026-03-01", rows, {.max_listed_files = c.bound});
    EXPECT_EQ(listed ? "" : listed.error(), c.outcome);
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(server.targets().size(), 3u);
  }
}

TEST(RecordingsFileBound, TheBoundCountsEveryWindowAndEndsTheListing) {
  // The first window ends after two pages; the second's first page would
  // pass the bound; a third window is never asked for.
  PagingServer server([](int page) { return page == 2 ? "" : fmt::format("t{}", page); }, 10);
  auto listing =
      fetch_all_recordings(server.endpoints(), token, 3, today, {.max_listed_files = 25});
  EXPECT_EQ(listing.rows.size(), 20u);
  EXPECT_EQ(listing.windows_listed, 2);
  EXPECT_THAT(listing.failed_windows,
              ElementsAre(FailedWindow{"2025-12-31", "2026-01-30",
                                       "Failed to list recordings: more than 25 recording files"}));
  EXPECT_EQ(server.targets().size(), 3u);
}

}  // namespace
}  // namespace harvio::zoom
