/*
 * Checks that a chunked recordings page whose body ends with extra white space (" \r\n" given to
 * chunked_body) is still read whole: one window over the single page must yield its one file and
 * no failed window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/raw_http_server.hpp"
#include "zoom/api.hpp"

namespace harvio::zoom {
namespace {

using namespace std::chrono;
using testing::chunked_body;
using testing::raw_head;
using testing::RawHttpServer;

TEST(RecordingsListingFraming, APageWhoseTrailerIsWhiteSpaceIsReadWhole) {
  const std::string page = R"({"next_page_token":"","meetings":[{"id":7,"topic":"Standup",)"
                           R"("host_id":"h","start_time":"2026-02-10T09:00:00Z","duration":15,)"
                           R"("recording_files":[{"id":"f7","file_type":"MP4","file_size":100,)"
                           R"("download_url":"u","recording_type":"shared_screen"}]}]})";
  RawHttpServer server([&](const std::string&) {
    return raw_head("HTTP/1.1 200 OK",
                    {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
           chunked_body(page, " \r\n");
  });
  ASSERT_TRUE(server.listening());
  Endpoints endpoints;
  // url_of("") is the raw server's base address; the listing path is appended to it.
  endpoints.api_base = server.url_of("");

  // One window ending on 2026-03-01, so the raw server is asked once and every answer is the same
  // page.
  auto listing = fetch_all_recordings(endpoints, "token", 1, sys_days(2026y / March / 1));

  EXPECT_TRUE(listing.failed_windows.empty())
      << (listing.failed_windows.empty() ? "" : listing.failed_windows[0].text);
  ASSERT_EQ(listing.rows.size(), 1u);
  EXPECT_EQ(listing.rows[0].id, "f7");
}

}  // namespace
}  // namespace harvio::zoom
