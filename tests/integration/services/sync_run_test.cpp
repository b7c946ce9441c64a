/*
 * End-to-end tests of run_sync against a fake server and a database in a temporary data folder.
 * The fixture stores credentials, settings and tokens, and each run gets the fake endpoints, a
 * clock fixed at kNow and optional limits. Tests check token refresh around expiry, listing in
 * 30-day windows and pages, the history rows, log rows and completion event each kind of run
 * writes, and the downloads a run starts. Window dates come from the real clock, while token times
 * use kNow.
 */
#include "services/sync_run.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "commands/sync_now.hpp"
#include "db/app_log.hpp"
#include "db/history.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "downloader/manager.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/temp_data_dir.hpp"
#include "unit/commands/fakes.hpp"

namespace harvio::services {
namespace {

// The fixed "now" in seconds that token expiry is compared against; listing windows still follow
// the real date.
constexpr std::int64_t kNow = 1'900'000'000;

// Uses EXPECT rather than ASSERT because it returns a value; it gives an empty list when the
// database cannot be opened.
std::vector<db::Recording> stored_recordings() {
  auto db = db::open_db();
  EXPECT_TRUE(db) << db.error();
  return db ? db::load_recordings(*db).value() : std::vector<db::Recording>{};
}

// The `from` date of listing window k as of today (UTC).
std::string window_from(int k) {
  // Window k starts 30·(k+1) days ago: window 0 from 30 days ago, window 1 from 60 days ago.
  const auto t = std::chrono::system_clock::now() - std::chrono::days(30 * (k + 1));
  return fmt::format("{:%Y-%m-%d}", std::chrono::floor<std::chrono::days>(t));
}

// Window 0 ends today, and each later window ends where the newer one starts, so two neighbouring
// windows share a boundary day.
std::string window_to(int k) {
  return k == 0
             ? fmt::format("{:%Y-%m-%d}",
                           std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()))
             : window_from(k - 1);
}

std::string days_ago(int days) {
  const auto t = std::chrono::system_clock::now() - std::chrono::days(days);
  return fmt::format("{:%Y-%m-%d}", std::chrono::floor<std::chrono::days>(t));
}

// One listed meeting with an MP4 file for each URL, with file ids f<id>_<index>. The default start
// five days ago falls inside window 0 only.
json::Value meeting(std::uint64_t id, const std::vector<std::string>& file_urls,
                    const std::string& day = days_ago(5)) {
  json::Value m = json::Value::object();
  m["id"] = id;
  m["topic"] = fmt::format("Meeting {}", id);
  m["host_id"] = "host";
  m["start_time"] = day + "T10:00:00Z";
  m["duration"] = 30;
  m["recording_files"] = json::Value::array();
  int i = 0;
  for (const auto& url : file_urls) {
    json::Value f = json::Value::object();
    f["id"] = fmt::format("f{}_{}", id, i++);
    f["file_type"] = "MP4";
    f["file_size"] = 1000;
    f["download_url"] = url;
    f["recording_type"] = "shared_screen_with_speaker_view";
    m["recording_files"].push_back(f);
  }
  return m;
}

class SyncRunTest : public ::testing::Test {
 protected:
  // The fake server is set up to accept the same client credentials and tokens the database will
  // hold. A history limit of 2 gives two listing windows, as the request counts in the tests bear
  // out.
  void SetUp() override {
    ASSERT_TRUE(zoom_.listening());
    ASSERT_TRUE(db::init_db());
    zoom_.set_client("cid", "secret");
    zoom_.add_access_token("stored-access");
    zoom_.add_refresh_token("stored-refresh");
    zoom_.set_expires_in(3599);
    auto db = db::open_db();
    auto settings = db::load_settings(*db);
    settings->client_id = "cid";
    settings->client_secret = "secret";
    settings->auto_sync_interval = "off";
    settings->parallel_downloads = 0;
    settings->sync_history_limit = 2;
    settings->download_folder = (data_.root() / "downloads").string();
    ASSERT_TRUE(db::write_settings(*db, *settings));
    // An hour of validity past kNow, so a run does no refresh unless a test stores another expiry.
    store_tokens(kNow + 3600);
  }

  void store_tokens(std::int64_t expires_at) {
    auto db = db::open_db();
    ASSERT_TRUE(db::save_tokens(*db, "stored-access", "stored-refresh", expires_at, "scope:a"));
  }

  void change_settings(const std::function<void(db::Settings&)>& change) {
    auto db = db::open_db();
    auto settings = db::load_settings(*db);
    change(*settings);
    ASSERT_TRUE(db::write_settings(*db, *settings));
  }

  // Each run gets the fake endpoints, a clock fixed at kNow and the given listing limits.
  Result<std::int32_t> run(SyncKind kind, zoom::RequestLimits limits = {}) {
    SyncEnvironment environment{zoom_.endpoints(), [] { return kNow; }, limits};
    return run_sync(kind, environment, *events_, downloads_);
  }

  std::vector<db::SyncHistory> history() { return db::get_sync_history().value(); }

  // Log rows oldest first, as "category level message".
  std::vector<std::string> logs() {
    std::vector<std::string> out;
    const auto rows = db::get_app_logs(-1).value();
    for (const auto& row : rows)
      out.insert(out.begin(), row.category + " " + row.level + " " + row.message);
    return out;
  }

  std::size_t listing_requests() { return zoom_.requests_to("/v2/users/me/recordings").size(); }

  test::TempDataDir data_;
  testing::FakeZoomServer zoom_;
  std::shared_ptr<testing::RecordingEvents> events_ = std::make_shared<testing::RecordingEvents>();
  // The downloads a run starts are tasks of this runtime, which lets them
  // finish before the server and the data folder go away.
  tasks::TaskRuntime runtime_;
  // Declared after runtime_ and sharing events_, so the manager is built with a pointer to the
  // runtime and destroyed before it.
  std::shared_ptr<downloader::DownloadManager> downloads_ =
      std::make_shared<downloader::DownloadManager>(events_, environment_of(runtime_));

  // Static because it runs in a member initializer, before the fixture is fully built.
  static downloader::DownloadEnvironment environment_of(tasks::TaskRuntime& runtime) {
    downloader::DownloadEnvironment environment;
    environment.runtime = &runtime;
    return environment;
  }
};

// Meeting 2 starts on the boundary day, so both windows list it. Window 0 lists 1a, 1b and 2a and
// window 1 lists 2a again, giving 4 listed but 3 stored rows. The count reports listed rows, not
// distinct ones.
TEST_F(SyncRunTest, ScheduledRunRecordsEmitsAndCountsEveryListedRow) {
  zoom_.add_meeting(meeting(1, {zoom_.url_of("/f/1a"), zoom_.url_of("/f/1b")}));
  // On the day two windows share: listed by both, stored once.
  zoom_.add_meeting(meeting(2, {zoom_.url_of("/f/2a")}, window_from(0)));
  auto n = run(SyncKind::scheduled);
  ASSERT_TRUE(n) << n.error();
  const auto listed = *n;
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(stored_recordings().size(), 3u);
  const auto rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "success");
  EXPECT_EQ(rows[0].records_found, listed);
  EXPECT_EQ(rows[0].error_message, std::nullopt);
  EXPECT_EQ(logs(), (std::vector<std::string>{fmt::format(
                        "sync success Auto sync complete. Found {} recordings.", listed)}));
  EXPECT_EQ(events_->payloads_of(kSyncCompleteEvent),
            (std::vector<std::string>{std::to_string(listed)}));
  for (const auto& request : zoom_.requests_to("/v2/users/me/recordings"))
    EXPECT_EQ(request.header("Authorization"), "Bearer stored-access");

  // A second run over the same account records the same count and adds nothing.
  ASSERT_EQ(run(SyncKind::scheduled).value(), listed);
  EXPECT_EQ(stored_recordings().size(), 3u);
}

// A manual run logs "Sync complete" instead of "Auto sync complete" and emits no completion event.
TEST_F(SyncRunTest, ManualRunAnswersItsCountWithoutEvent) {
  zoom_.add_meeting(meeting(1, {zoom_.url_of("/f/1a")}));
  auto n = run(SyncKind::manual);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(history().at(0).records_found, *n);
  EXPECT_EQ(logs(), (std::vector<std::string>{
                        fmt::format("sync success Sync complete. Found {} recordings.", *n)}));
  EXPECT_TRUE(events_->events().empty());
}

// With 300 s left there is no refresh; with 299 s there is one. The new expiry is kNow + 3599,
// from the server's expires_in, and the listing that follows uses the new token.
TEST_F(SyncRunTest, RefreshOnlyWhen299SecondsOrLessRemain) {
  store_tokens(kNow + 300);
  ASSERT_TRUE(run(SyncKind::scheduled));
  EXPECT_TRUE(zoom_.requests_to("/oauth/token").empty());
  {
    auto db = db::open_db();
    EXPECT_EQ(db::load_tokens(*db)->value().access_token, "stored-access");
  }

  store_tokens(kNow + 299);
  ASSERT_TRUE(run(SyncKind::scheduled));
  EXPECT_EQ(zoom_.requests_to("/oauth/token").size(), 1u);
  auto db = db::open_db();
  const auto tokens = db::load_tokens(*db)->value();
  EXPECT_EQ(tokens.access_token, zoom_.last_access_token());
  EXPECT_EQ(tokens.refresh_token, zoom_.last_refresh_token());
  EXPECT_EQ(tokens.expires_at, kNow + 3599);
  const auto listing = zoom_.requests_to("/v2/users/me/recordings");
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing.back().header("Authorization"), "Bearer " + tokens.access_token);
  const auto log = logs();
  ASSERT_GE(log.size(), 2u);
  // The refresh line is second to last because the sync's own success line follows it.
  EXPECT_EQ(log[log.size() - 2], "auth success Auto token refreshed successfully.");
}

TEST_F(SyncRunTest, ExpiryTimesAtTheEndsOfTheRangeNeitherOverflowNorWrap) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  auto stored_expiry = [] {
    auto db = db::open_db();
    return db::load_tokens(*db)->value().expires_at;
  };
  // A token that expired at the start of time is refreshed; a lifetime of
  // INT64_MAX seconds is held at the end of the range and needs no refresh.
  store_tokens(min + 1);
  zoom_.set_expires_in(max);
  ASSERT_TRUE(run(SyncKind::scheduled));
  EXPECT_EQ(zoom_.requests_to("/oauth/token").size(), 1u);
  EXPECT_EQ(stored_expiry(), max);
  ASSERT_TRUE(run(SyncKind::scheduled));
  EXPECT_EQ(zoom_.requests_to("/oauth/token").size(), 1u);

  // A lifetime of INT64_MIN seconds has long expired: the next run refreshes.
  store_tokens(kNow - 1);
  // The stored row is back to stored-refresh, so that token is registered with the fake server
  // again.
  zoom_.add_refresh_token("stored-refresh");
  zoom_.set_expires_in(min);
  ASSERT_TRUE(run(SyncKind::scheduled));
  // kNow + INT64_MIN fits, because kNow is positive. It is already past, so the following run
  // refreshes, for three refreshes in all.
  EXPECT_EQ(stored_expiry(), kNow + min);
  zoom_.set_expires_in(3599);
  ASSERT_TRUE(run(SyncKind::scheduled));
  EXPECT_EQ(zoom_.requests_to("/oauth/token").size(), 3u);
  EXPECT_EQ(stored_expiry(), kNow + 3599);
}

TEST_F(SyncRunTest, ExpiredTokenIsRefreshedWithTheManualText) {
  store_tokens(kNow - 100000);
  ASSERT_TRUE(run(SyncKind::manual));
  EXPECT_EQ(logs().front(), "auth success Access token refreshed successfully.");
}

// The manual error is "Refresh error: " plus the detail e, while the history and log use "Token
// refresh failed: " plus the same e. A scheduled run logs the "Auto" wording. Neither kind lists
// anything or changes the stored token.
TEST_F(SyncRunTest, FailedRefreshWritesHistoryAndLogAndListsNothing) {
  store_tokens(kNow + 10);
  zoom_.set_token_failure(testing::CannedAnswer{400, R"({"reason":"Invalid Token!"})"});
  auto manual = run(SyncKind::manual);
  ASSERT_FALSE(manual);
  ASSERT_TRUE(manual.error().starts_with("Refresh error: ")) << manual.error();
  const std::string e = manual.error().substr(std::string("Refresh error: ").size());
  EXPECT_EQ(history().at(0).error_message, "Token refresh failed: " + e);
  EXPECT_EQ(logs(), (std::vector<std::string>{"auth error Token refresh failed: " + e}));

  ASSERT_FALSE(run(SyncKind::scheduled));
  EXPECT_EQ(history().at(0).status, "failed");
  EXPECT_EQ(history().at(0).error_message, "Token refresh failed: " + e);
  EXPECT_EQ(logs().back(), "auth error Auto token refresh failed: " + e);
  EXPECT_EQ(listing_requests(), 0u);
  EXPECT_TRUE(events_->events().empty());
  auto db = db::open_db();
  EXPECT_EQ(db::load_tokens(*db)->value().access_token, "stored-access");
}

// An empty secret counts as missing, just as an unset id does. A manual run only returns the
// error, while each scheduled run writes a failed history row. Neither kind writes a log or sends
// a request.
TEST_F(SyncRunTest, MissingCredentials) {
  change_settings([](db::Settings& s) { s.client_secret = ""; });
  EXPECT_EQ(run(SyncKind::manual).error(), "Zoom Client Credentials not set in Settings.");
  EXPECT_TRUE(history().empty());
  ASSERT_FALSE(run(SyncKind::scheduled));
  change_settings([](db::Settings& s) {
    s.client_id = std::nullopt;
    s.client_secret = "x";
  });
  ASSERT_FALSE(run(SyncKind::scheduled));
  const auto rows = history();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.records_found, 0);
    EXPECT_EQ(row.error_message, "Client ID or Secret is not configured");
  }
  EXPECT_TRUE(logs().empty());
  EXPECT_TRUE(zoom_.requests().empty());
  EXPECT_TRUE(events_->events().empty());
}

// With no account connected, both kinds fail without history, log or request.
TEST_F(SyncRunTest, NoAccountWritesNothing) {
  ASSERT_TRUE(db::disconnect_zoom());
  EXPECT_EQ(run(SyncKind::manual).error(), "Zoom account not connected.");
  ASSERT_FALSE(run(SyncKind::scheduled));
  EXPECT_TRUE(history().empty());
  EXPECT_TRUE(logs().empty());
  EXPECT_TRUE(zoom_.requests().empty());
}

// One window, pages of one meeting, three meetings: the run follows three pages, one request each.
TEST_F(SyncRunTest, PagesAreFollowed) {
  change_settings([](db::Settings& s) { s.sync_history_limit = 1; });
  zoom_.set_page_size(1);
  for (std::uint64_t id = 1; id <= 3; ++id)
    zoom_.add_meeting(meeting(id, {zoom_.url_of("/f/" + std::to_string(id))}));
  EXPECT_EQ(run(SyncKind::manual).value(), 3);
  EXPECT_EQ(listing_requests(), 3u);
}

// A failure matching every window (no from or to given) makes both windows fail, two requests in
// all, and the run fails with that error. Both kinds write a failed history row, and the log texts
// differ by kind.
TEST_F(SyncRunTest, EveryWindowFailingIsAFailure) {
  zoom_.add_meeting(meeting(1, {zoom_.url_of("/f/1")}));
  zoom_.add_listing_failure({std::nullopt, std::nullopt, testing::ListingFailure::Kind::status,
                             testing::CannedAnswer{401, "nope"}});
  auto manual = run(SyncKind::manual);
  ASSERT_FALSE(manual);
  EXPECT_EQ(manual.error(), "Zoom API error (401 Unauthorized): nope");
  EXPECT_EQ(listing_requests(), 2u);
  ASSERT_FALSE(run(SyncKind::scheduled));
  const auto rows = history();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.status, "failed");
    EXPECT_EQ(row.records_found, 0);
    EXPECT_EQ(row.error_message, manual.error());
  }
  EXPECT_EQ(logs(), (std::vector<std::string>{"sync error Sync failed: " + manual.error(),
                                              "sync error Auto sync failed: " + manual.error()}));
  EXPECT_TRUE(stored_recordings().empty());
  EXPECT_TRUE(events_->events().empty());
}

// Only window 1 fails. The run stays a success counting window 0's row, and the window's dates
// appear in an error log before the success line.
TEST_F(SyncRunTest, SomeWindowsFailingStaysASuccessAndLogsEachWindow) {
  zoom_.add_meeting(meeting(1, {zoom_.url_of("/f/1")}));
  zoom_.add_listing_failure({window_from(1), std::nullopt, testing::ListingFailure::Kind::status,
                             testing::CannedAnswer{500, "down"}});
  auto n = run(SyncKind::scheduled);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(history().at(0).status, "success");
  EXPECT_EQ(logs(), (std::vector<std::string>{
                        fmt::format("sync error Could not list recordings from {} to {}: Zoom API "
                                    "error (500 Internal Server Error): down",
                                    window_from(1), window_to(1)),
                        fmt::format("sync success Auto sync complete. Found {} recordings.", *n)}));
  EXPECT_EQ(events_->payloads_of(kSyncCompleteEvent).size(), 1u);
}

// With pages of one file and a bound of 3, pages one to three are kept and the fourth page exceeds
// the bound. Window 0 then ends with an error, window 1 is not asked for, and the count is 3.
TEST_F(SyncRunTest, AListingPastItsBoundOfFilesKeepsTheRowsReadBeforeAndAsksNoFurther) {
  zoom_.set_page_size(1);
  for (std::uint64_t id = 1; id <= 5; ++id)
    zoom_.add_meeting(meeting(id, {zoom_.url_of("/f/" + std::to_string(id))}));
  auto n = run(SyncKind::scheduled, {.max_listed_files = 3});
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 3);
  EXPECT_EQ(stored_recordings().size(), 3u);
  // Three pages kept, the fourth refused, the older window never asked for.
  EXPECT_EQ(listing_requests(), 4u);
  EXPECT_EQ(history().at(0).status, "success");
  EXPECT_EQ(logs(), (std::vector<std::string>{
                        fmt::format("sync error Could not list recordings from {} to {}: Failed "
                                    "to list recordings: more than 3 recording files",
                                    window_from(0), window_to(0)),
                        "sync success Auto sync complete. Found 3 recordings."}));
}

// An empty account is a success whose event payload is "0".
TEST_F(SyncRunTest, AccountWithoutRecordingsIsASuccessWithZero) {
  EXPECT_EQ(run(SyncKind::scheduled).value(), 0);
  EXPECT_EQ(history().at(0).status, "success");
  EXPECT_EQ(events_->payloads_of(kSyncCompleteEvent), (std::vector<std::string>{"0"}));
}

TEST_F(SyncRunTest, StartsTheListedDownloadsWithinTheParallelLimit) {
  change_settings([](db::Settings& s) {
    s.parallel_downloads = 2;
    s.sync_history_limit = 1;
  });
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) {
    // 200 KiB in 16 KiB pieces 20 ms apart takes about 13 pieces, roughly a quarter second per
    // file, long enough for transfers to overlap.
    auto file_spec = testing::FileSpec::bytes(testing::generated_content(200 * 1024));
    file_spec.chunk_size = 16 * 1024;
    file_spec.delay = std::chrono::milliseconds(20);
    const auto path = "/f/" + std::to_string(i);
    zoom_.add_file(path, file_spec);
    urls.push_back(zoom_.url_of(path));
  }
  zoom_.add_meeting(meeting(7, urls));
  ASSERT_EQ(run(SyncKind::manual).value(), 5);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto all_done = [] {
    const auto rows = stored_recordings();
    for (const auto& r : rows) {
      if (r.download_status != "completed")
        return false;
    }
    return true;
  };
  // Polls every 50 ms for up to 30 s until every stored row reads completed.
  while (!all_done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(all_done());
  // Exactly 2 means the parallel limit was reached but never exceeded.
  EXPECT_EQ(zoom_.most_transfers_at_once(), 2);
}

}  // namespace
}  // namespace harvio::services
