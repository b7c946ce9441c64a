/*
 * Drives the test host end to end. Each test starts it through HostProcess with home, data and
 * config directories inside a temporary directory, and with flags that point OAuth and API calls
 * at a FakeZoomServer. It then waits for the {"ready":true} line and reads answer and event lines
 * as commands run. configure saves credentials and a download folder through the host's own
 * commands. connect plays the OAuth flow: the host prints an "open" line, the test follows the
 * authorize page's 302 to the host's loopback listener, then takes the connect answer by id.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "host_process.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/free_port.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the "ok" member, or a string holding the whole line when it is missing, so a failed
// comparison shows what came back; err does the same for "err".
json::Value ok(const json::Value& line) {
  return line.value("ok", json::Value("no ok: " + json::write(line)));
}
json::Value err(const json::Value& line) {
  return line.value("err", json::Value("no err: " + json::write(line)));
}

bool is_event(const json::Value& line, std::string_view name) {
  return line.is_object() && line.contains("event") && line["event"] == name;
}

json::Value recording_meeting(std::uint64_t id, const std::vector<std::string>& urls) {
  json::Value m = json::Value::object();
  m["id"] = id;
  m["topic"] = "Team sync";
  m["host_id"] = "host";
  // The date is derived from now: three days back, floored to a whole day, then given a fixed
  // 09:00Z time.
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() -
                                                         std::chrono::days(3));
  const std::chrono::year_month_day ymd(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT09:00:00Z", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  m["start_time"] = text;
  m["duration"] = 45;
  m["recording_files"] = json::Value::array();
  int i = 0;
  for (const auto& url : urls) {
    json::Value f = json::Value::object();
    // File ids such as "file-42-0" combine the meeting id with each url's index, so they stay
    // unique within and across meetings.
    f["id"] = "file-" + std::to_string(id) + "-" + std::to_string(i++);
    f["file_type"] = "MP4";
    f["file_size"] = 64 * 1024;
    f["download_url"] = url;
    f["recording_type"] = "shared_screen_with_speaker_view";
    m["recording_files"].push_back(f);
  }
  return m;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zoom_.listening());
    zoom_.set_client("client-1", "secret-1");
    home_ = data_.root().string();
  }

  std::map<std::string, std::string> environment() const {
    // HOME and both XDG directories are redirected into the temporary directory, so each host's
    // database and settings stay inside it.
    return {{"HOME", home_ + "/home"},
            {"XDG_DATA_HOME", home_ + "/data"},
            {"XDG_CONFIG_HOME", home_ + "/config"}};
  }

  std::unique_ptr<HostProcess> start(std::vector<std::string> extra = {}) {
    std::vector<std::string> flags{"--zoom-oauth-base", zoom_.base_url(),
                                   "--zoom-api-base",   zoom_.base_url(),
                                   "--oauth-port",      std::to_string(oauth_port_)};
    flags.insert(flags.end(), extra.begin(), extra.end());
    auto host = std::make_unique<HostProcess>(flags, environment());
    // A matcher that accepts anything takes the first line, which must be the ready line; on
    // failure stderr is printed to show why.
    auto ready = host->wait_for([](const json::Value&) { return true; });
    EXPECT_EQ(ready ? json::write(*ready) : "nothing", R"({"ready":true})") << host->stderr_text();
    return host;
  }

  // Settings for a test that drives synchronisations itself.
  void configure(HostProcess& host, int parallel = 0) {
    auto settings = ok(host.call("get_settings"));
    settings["client_id"] = "client-1";
    settings["client_secret"] = "secret-1";
    settings["redirect_uri"] =
        "http://127.0.0.1:" + std::to_string(oauth_port_) + "/oauth/callback";
    // "off" keeps scheduled synchronisation from starting, and a history limit of 1 is stored with
    // the rest.
    settings["auto_sync_interval"] = "off";
    settings["parallel_downloads"] = parallel;
    settings["sync_history_limit"] = 1;
    settings["download_folder"] = home_ + "/downloads";
    json::Value args = json::Value::object();
    args["settings"] = settings;
    ASSERT_EQ(ok(host.call("save_settings", args)), true);
  }

  // Plays the browser: the authorize page, then its redirect to the listener,
  // which listens before the address is opened.
  void play_browser(const std::string& address) {
    // The opened address begins with the fake server's base url; the rest is the path and query to
    // request.
    const auto path = address.substr(zoom_.base_url().size());
    httplib::Client zoom(zoom_.base_url());
    auto page = zoom.Get(path);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 302) << page->body;
    const auto location = page->get_header_value("Location");
    const auto prefix = "http://127.0.0.1:" + std::to_string(oauth_port_);
    ASSERT_TRUE(location.starts_with(prefix)) << location;
    httplib::Client listener(prefix);
    // The 302 location must lead to the host's listener on oauth_port_; the test only checks that
    // the listener answered.
    auto answer = listener.Get(location.substr(prefix.size()));
    ASSERT_TRUE(answer) << "the listener did not answer: " << httplib::to_string(answer.error());
  }

  void connect(HostProcess& host) {
    const int id = host.send("connect_zoom");
    // connect_zoom answers only after the redirect, so its answer is left pending by id while the
    // "open" line is taken first.
    auto opened = host.wait_for([](const json::Value& l) { return l.contains("open"); });
    ASSERT_TRUE(opened);
    play_browser((*opened)["open"].get<std::string>());
    auto answer = host.answer(id);
    ASSERT_TRUE(answer);
    ASSERT_EQ(ok(*answer), true) << json::write(*answer);
  }

  test::TempDataDir data_;
  FakeZoomServer zoom_;
  std::string home_;
  // One free port per fixture, used both as --oauth-port and inside redirect_uri, so the two
  // always agree.
  int oauth_port_ = free_loopback_port();
};

TEST_F(HostTest, AnswersLinesAndEndsWithItsInput) {
  auto host = start();
  // HostProcess numbers requests from 1, so the three calls carry ids 1, 2 and 3.
  EXPECT_EQ(json::write(host->call("get_settin")),
            R"({"id":1,"err":"Command get_settin not found"})");
  EXPECT_EQ(host->call("get_auth_status"), json::parse(R"({"id":2,"ok":false})").value());
  EXPECT_EQ(
      host->call("get_app_logs", json::Value::object()),
      json::parse(R"({"id":3,"err":"invalid args `limit` for command `get_app_logs`: command )"
                  R"(get_app_logs missing required key limit"})")
          .value());
  // A line that is not JSON gets an error line whose id is null, because no id could be read from
  // it.
  host->send_raw("not json");
  auto bad = host->wait_for([](const json::Value& l) { return l.contains("err"); });
  ASSERT_TRUE(bad);
  EXPECT_TRUE((*bad)["id"].is_null());
  // Without --pick-folder, select_directory answers null.
  EXPECT_TRUE(ok(host->call("select_directory")).is_null());
  host->close_input();
  // Closing stdin ends the host with exit code 0.
  EXPECT_EQ(host->wait_exit(), 0);
}

TEST_F(HostTest, ArgumentsNestedTooDeepAreRefusedAndTheHostGoesOn) {
  auto host = start();
  // The request line is the first level and "args" the second.
  auto line = [](int depth) {
    // With the request object and "args" as the first two levels, 126 brackets make 128 levels in
    // all, which the host still accepts.
    return R"({"id":7,"cmd":"get_auth_status","args":{"extra":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
  };
  host->send_raw(line(126));
  auto fine = host->answer(7);
  ASSERT_TRUE(fine);
  EXPECT_EQ(ok(*fine), false);
  // 100000 levels are refused with a recursion-limit error. The next call still gets id 1, because
  // raw lines leave next_id_ untouched and the 7 was written by hand.
  host->send_raw(line(100000));
  auto deep = host->wait_for([](const json::Value& l) { return l.contains("err"); });
  ASSERT_TRUE(deep);
  EXPECT_EQ((*deep)["err"], "invalid request line: recursion limit exceeded");
  EXPECT_EQ(host->call("get_auth_status"), json::parse(R"({"id":1,"ok":false})").value());
}

TEST_F(HostTest, EveryCommandAnswers) {
  auto host = start();
  const auto settings = ok(host->call("get_settings"));
  ASSERT_TRUE(settings.is_object());
  json::Value save = json::Value::object();
  save["settings"] = settings;
  save["settings"]["auto_sync_interval"] = "off";
  // Each pair holds a command and its args as JSON text; expected holds, at the same index, the
  // written "ok" value, with "missing" printed when there is none.
  const std::pair<std::string, std::string> calls[] = {
      {"save_settings", json::write(save)},
      {"get_auth_status", "{}"},
      {"disconnect_zoom", "{}"},
      {"get_recordings", "{}"},
      {"get_sync_history", "{}"},
      {"get_app_logs", R"({"limit":10})"},
      {"clear_app_logs", "{}"},
      {"start_download", R"({"id":"not-listed"})"},
      {"pause_download", R"({"id":"not-listed"})"},
      {"bulk_pause", R"({"ids":["a","b"]})"},
      {"bulk_download", R"({"ids":[]})"},
      {"retry_failed_downloads", "{}"},
      {"select_directory", "{}"},
  };
  const std::string expected[] = {"true", "false", "true", "[]",   "[]",   "[]",  "true",
                                  "true", "true",  "true", "true", "true", "null"};
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    const auto line = host->call(calls[i].first, json::parse(calls[i].second).value());
    EXPECT_EQ(json::write(line.value("ok", json::Value("missing"))), expected[i])
        << calls[i].first << ": " << json::write(line);
  }
  EXPECT_TRUE(ok(host->call("get_dashboard_stats")).is_object());
  // With no credentials saved, sync reports no connection and connect asks for a client ID first.
  EXPECT_EQ(err(host->call("sync_recordings_now")), "Zoom account not connected.");
  EXPECT_EQ(err(host->call("connect_zoom")), "Client ID must be configured in Settings first");
  json::Value path = json::Value::object();
  path["path"] = home_ + "/nowhere";
  EXPECT_EQ(err(host->call("open_file_path", path)), "Directory or file does not exist on disk");
}

TEST_F(HostTest, PickFolderAnswersThePath) {
  auto host = start({"--pick-folder", "/srv/recordings"});
  EXPECT_EQ(ok(host->call("select_directory")), "/srv/recordings");
}

TEST_F(HostTest, SetupFailureExitsWith101) {
  // XDG_DATA_HOME below a regular file cannot be created, so database setup fails and the host
  // exits with 101 before any ready line.
  fs::create_directories(home_);
  std::ofstream(home_ + "/blocker") << "a file";
  auto env = environment();
  env["XDG_DATA_HOME"] = home_ + "/blocker/data";
  HostProcess host({}, env);
  EXPECT_EQ(host.wait_exit(), 101);
  EXPECT_NE(host.stderr_text().find("Failed to initialize local SQLite database: \""),
            std::string::npos);
}

TEST_F(HostTest, OpenFilePathPrintsTheFolder) {
  auto host = start();
  fs::create_directories(home_ + "/with space");
  std::ofstream(home_ + "/with space/file.mp4") << "x";
  json::Value args = json::Value::object();
  args["path"] = home_ + "/with space/file.mp4";
  EXPECT_EQ(ok(host->call("open_file_path", args)), true);
  // Opening a file opens its folder: the host prints an "open" line with the parent directory,
  // space kept as is.
  auto opened = host->wait_for([](const json::Value& l) { return l.contains("open"); });
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["open"], home_ + "/with space");
}

TEST_F(HostTest, ConnectWaitsWhileOtherCommandsAnswerAndEndsWithTheInput) {
  auto host = start();
  configure(*host);
  const int connect = host->send("connect_zoom");
  auto opened = host->wait_for([](const json::Value& l) { return l.contains("open"); });
  ASSERT_TRUE(opened);
  const auto address = (*opened)["open"].get<std::string>();
  const auto query = address.substr(address.find('?') + 1);
  EXPECT_TRUE(
      query.starts_with("response_type=code&client_id=client-1&redirect_uri=http%3A%2F%2F"
                        "127.0.0.1%3A" +
                        std::to_string(oauth_port_) + "%2Foauth%2Fcallback&state="))
      << query;
  // state is the last query parameter and must be 32 characters: 7 is the length of "&state=".
  EXPECT_EQ(query.size() - query.find("&state=") - 7, 32u);
  EXPECT_EQ(ok(host->call("get_auth_status")), false);
  EXPECT_EQ(ok(host->call("retry_failed_downloads")), true);
  // A second connect cannot listen, so it opens nothing.
  auto second = host->call("connect_zoom");
  EXPECT_EQ(err(second), "Failed to start OAuth server: Address already in use (os error 98)");
  std::size_t opens = 0;
  for (const auto& line : host->lines())
    opens += line.contains("open") ? 1 : 0;
  EXPECT_EQ(opens, 1u);
  // The first connect still has no answer, yet closing input ends the host with 0 within two
  // seconds.
  EXPECT_FALSE(host->answer(connect, 200ms));
  host->close_input();
  EXPECT_EQ(host->wait_exit(2000ms), 0);
}

TEST_F(HostTest, EachConnectUsesAFreshState) {
  auto host = start();
  configure(*host);
  connect(*host);
  connect(*host);
  const auto authorize = zoom_.requests_to("/oauth/authorize");
  ASSERT_EQ(authorize.size(), 2u);
  // Two connects reach the authorize page twice, and each must carry a different state.
  EXPECT_NE(authorize[0].param("state"), authorize[1].param("state"));
  EXPECT_EQ(ok(host->call("get_auth_status")), true);
  const auto exchanges = zoom_.requests_to("/oauth/token");
  ASSERT_EQ(exchanges.size(), 2u);
  EXPECT_EQ(exchanges[0].param("redirect_uri"),
            "http://127.0.0.1:" + std::to_string(oauth_port_) + "/oauth/callback");
}

TEST_F(HostTest, DeniedAccessIsAnswered) {
  auto host = start();
  configure(*host);
  // The fake server redirects with this error, and the host answers connect with its description
  // while auth status stays false.
  zoom_.set_authorize_error("access_denied", "The user denied access");
  const int id = host->send("connect_zoom");
  auto opened = host->wait_for([](const json::Value& l) { return l.contains("open"); });
  ASSERT_TRUE(opened);
  play_browser((*opened)["open"].get<std::string>());
  auto answer = host->answer(id);
  ASSERT_TRUE(answer);
  EXPECT_EQ(err(*answer), "The user denied access");
  EXPECT_EQ(ok(host->call("get_auth_status")), false);
}

TEST_F(HostTest, ConnectStoresLifetimesAtTheEndsOfTheRangeWithoutWrapping) {
  // INT64_MAX seconds: the token never needs a refresh; INT64_MIN: it has
  // expired, so the next synchronisation refreshes it first.
  const std::pair<std::int64_t, std::size_t> cases[] = {
      {std::numeric_limits<std::int64_t>::max(), 0},
      {std::numeric_limits<std::int64_t>::min(), 1},
  };
  for (const auto& [expires_in, refreshes] : cases) {
    SCOPED_TRACE(expires_in);
    auto host = start();
    configure(*host);
    zoom_.set_expires_in(expires_in);
    connect(*host);
    // Later tokens get an ordinary lifetime, and the request log is cleared so that only the token
    // requests made by the sync are counted.
    zoom_.set_expires_in(3599);
    zoom_.clear_requests();
    // No meeting was added, so the sync finds 0 recordings.
    EXPECT_EQ(ok(host->call("sync_recordings_now")), 0);
    EXPECT_EQ(zoom_.requests_to("/oauth/token").size(), refreshes);
    host->close_input();
    EXPECT_EQ(host->wait_exit(), 0);
  }
}

TEST_F(HostTest, ConnectSyncAndDownloadsEndToEnd) {
  auto host = start();
  configure(*host, 2);
  connect(*host);
  std::vector<std::string> urls;
  for (int i = 0; i < 4; ++i) {
    // 64 KiB files sent in 8 KiB chunks 25 ms apart keep transfers running long enough to overlap,
    // so with two slots the peak seen by the server should be exactly 2.
    auto file_spec = FileSpec::bytes(generated_content(64 * 1024));
    file_spec.chunk_size = 8 * 1024;
    file_spec.delay = 25ms;
    const auto path = "/files/" + std::to_string(i);
    zoom_.add_file(path, file_spec);
    urls.push_back(zoom_.url_of(path));
  }
  zoom_.add_meeting(recording_meeting(42, urls));

  EXPECT_EQ(ok(host->call("sync_recordings_now")), 4);
  std::set<std::string> completed;
  while (completed.size() < 4) {
    // Waits for each file's first status other than "downloading"; any status but "completed"
    // fails the test.
    auto line = host->wait_for([](const json::Value& l) {
      return is_event(l, "download-progress") && l["payload"]["status"] != "downloading";
    });
    ASSERT_TRUE(line) << "downloads did not end";
    ASSERT_EQ((*line)["payload"]["status"], "completed") << json::write(*line);
    completed.insert((*line)["payload"]["id"].get<std::string>());
  }
  EXPECT_EQ(zoom_.most_transfers_at_once(), 2);
  const auto recordings = ok(host->call("get_recordings"));
  ASSERT_EQ(recordings.size(), 4u);
  for (const auto& r : recordings)
    EXPECT_EQ(r["download_status"], "completed");
  const auto history = ok(host->call("get_sync_history"));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["records_found"], 4);
  // A sync asked for by command emits no sync-complete event.
  for (const auto& line : host->lines())
    EXPECT_FALSE(is_event(line, "sync-complete"));
}

TEST_F(HostTest, ScheduledSyncRunsAtTheFirstPass) {
  // Connect in a first host with synchronisation off, then restart with "15m".
  {
    // The first host connects and saves "15m"; it is destroyed at the end of this scope, before
    // the second host starts on the same data directory.
    auto host = start();
    configure(*host);
    connect(*host);
    auto settings = ok(host->call("get_settings"));
    settings["auto_sync_interval"] = "15m";
    json::Value args = json::Value::object();
    args["settings"] = settings;
    ASSERT_EQ(ok(host->call("save_settings", args)), true);
  }
  // The url names a file never added; only the number of recordings found matters here.
  zoom_.add_meeting(recording_meeting(7, {zoom_.url_of("/files/none")}));
  auto host = start();
  auto event =
      host->wait_for([](const json::Value& l) { return is_event(l, "sync-complete"); }, 20s);
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["payload"], 1);
  // A limit of -1 is passed for this read of the logs.
  const auto logs = ok(host->call("get_app_logs", json::parse(R"({"limit":-1})").value()));
  bool found = false;
  for (const auto& row : logs)
    found = found || row["message"] == "Auto sync complete. Found 1 recordings.";
  EXPECT_TRUE(found) << json::write(logs);
}

}  // namespace
}  // namespace harvio::testing
