/*
 * Drives handle_invoke through a Backend wired to fakes: events are recorded, the desktop's picker
 * and file opening are scripted, and work posted to the main thread runs only when
 * main_->run_posted() is called. invoke builds a Call from JSON text and passes a reply callback
 * keyed by a tag. answer_of waits for that tag's answer and turns a missing one into kind "none".
 * The tests check which names are handled and the JSON each command answers. They also check
 * argument errors, how calls queue behind an open directory picker, and the Zoom connect steps.
 * Finally, they check which commands answer on a task thread rather than before handle_invoke
 * returns.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "downloader/manager.hpp"
#include "support/free_port.hpp"
#include "support/temp_data_dir.hpp"
#include "unit/commands/fakes.hpp"
#include "zoom/oauth.hpp"

namespace harvio::commands {
namespace {

namespace fs = std::filesystem;
using testing::Answers;

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // init_db runs after data_ has pointed the data home at a fresh folder, since members are
    // built before SetUp; oauth_port is a free loopback port so the connect tests can listen on
    // it.
    ASSERT_TRUE(db::init_db());
    backend_.config.app = events_;
    backend_.config.desktop = desktop_;
    backend_.config.main = main_;
    backend_.config.oauth_port = testing::free_loopback_port();
    // The download manager shares events_, so download events land in the same recorder the tests
    // read.
    backend_.downloads = std::make_shared<downloader::DownloadManager>(events_);
  }

  // Dispatches `cmd` with `args` (JSON text) under `tag`; answers whether it was handled.
  bool invoke(const std::string& tag, std::string cmd, std::string_view args = "{}") {
    Call call;
    call.command = std::move(cmd);
    call.args = *json::parse(args);
    // Returns handle_invoke's own result: false means the name is not one it handles.
    return handle_invoke(backend_, std::move(call), answers_.reply_for(tag));
  }

  testing::Answer answer_of(const std::string& tag) {
    auto answer = answers_.wait(tag);
    // A tag that never got an answer yields kind "none" with a null value, so a missing answer
    // fails the assertions that compare it instead of crashing.
    return answer ? *answer : testing::Answer{"none", nullptr, 0, {}};
  }

  void add_recording(const std::string& id, std::string_view status) {
    auto db = db::open_db();
    ASSERT_TRUE(db);
    db::Recording r;
    r.id = id;
    r.meeting_id = "1";
    r.meeting_name = "Weekly";
    r.host = "h";
    r.start_time = "2026-01-01T10:00:00Z";
    r.recording_type = "shared_screen_with_speaker_view";
    r.download_status = "pending";
    r.download_url = "http://127.0.0.1:1/none";
    ASSERT_TRUE(db::insert_recordings(*db, std::span(&r, 1)));
    // Each row is inserted as pending and then given `status` by update_download_status.
    ASSERT_TRUE(db::update_download_status(*db, id, status, 42.0, std::nullopt));
  }

  std::string status_of(const std::string& id) {
    auto db = db::open_db();
    auto status = db::load_download_status(*db, id);
    // Returns the error text in place of a status, so a failed lookup shows in the assertion
    // message.
    return status ? *status : status.error();
  }

  // Gives both credentials non-empty values so connect_zoom gets past its credential checks.
  void store_credentials() {
    auto db = db::open_db();
    auto settings = db::load_settings(*db);
    settings->client_id = "cid";
    settings->client_secret = "secret";
    ASSERT_TRUE(db::write_settings(*db, *settings));
  }

  test::TempDataDir data_;
  // The fakes are shared with backend_.config, so tests can script and inspect them after handing
  // them over.
  std::shared_ptr<testing::RecordingEvents> events_ = std::make_shared<testing::RecordingEvents>();
  std::shared_ptr<testing::FakeDesktop> desktop_ = std::make_shared<testing::FakeDesktop>();
  std::shared_ptr<testing::ManualMainThread> main_ = std::make_shared<testing::ManualMainThread>();
  Backend backend_;
  Answers answers_;
};

// Near-miss names, a different case and plugin-style names are all unhandled, and none of them
// produces an answer.
TEST_F(DispatcherTest, UnknownNamesAreLeftToTheHost) {
  EXPECT_FALSE(invoke("a", "get_setting"));
  EXPECT_FALSE(invoke("b", "Get_Settings"));
  EXPECT_FALSE(invoke("c", "plugin:event|listen"));
  EXPECT_TRUE(answers_.order().empty());
  EXPECT_EQ(command_not_found("get_setting"), "Command get_setting not found");
}

TEST_F(DispatcherTest, StoreCommandsAnswerTheirJsonForms) {
  ASSERT_TRUE(invoke("settings", "get_settings"));
  const auto settings = answer_of("settings");
  ASSERT_EQ(settings.kind, "ok");
  // Fresh settings answer the interval "1h" and a null client_id.
  EXPECT_EQ(settings.value["auto_sync_interval"], "1h");
  EXPECT_TRUE(settings.value["client_id"].is_null());

  auto changed = settings.value;
  changed["client_id"] = "cid";
  changed["auto_sync_interval"] = "off";
  json::Value args = json::Value::object();
  args["settings"] = changed;
  // The settings answered by get_settings are sent back changed, so this also checks that the
  // answered form is accepted as input and read back equal.
  invoke("save", "save_settings", json::write(args));
  EXPECT_EQ(json::write(answer_of("save").value), "true");
  invoke("again", "get_settings");
  EXPECT_EQ(answer_of("again").value, changed);

  // Each of these ignores extra keys such as limit and downloadManager, which are passed to all of
  // them.
  const std::pair<std::string_view, std::string_view> plain[] = {
      {"get_auth_status", "false"}, {"disconnect_zoom", "true"}, {"get_recordings", "[]"},
      {"get_sync_history", "[]"},   {"clear_app_logs", "true"},
  };
  for (const auto& [cmd, expected] : plain) {
    ASSERT_TRUE(invoke(std::string(cmd), std::string(cmd), R"({"limit":5,"downloadManager":1})"));
    const auto answer = answer_of(std::string(cmd));
    EXPECT_EQ(answer.kind, "ok") << cmd;
    EXPECT_EQ(json::write(answer.value), expected) << cmd;
  }
  // An empty store counts 0 everywhere and has no last sync time.
  invoke("stats", "get_dashboard_stats");
  EXPECT_EQ(json::write(answer_of("stats").value),
            R"({"total_recordings":0,"downloaded_files":0,"pending_downloads":0,)"
            R"("failed_downloads":0,"storage_used":0,"last_sync_time":null})");
  // A limit of 0 is accepted and answers an empty list.
  invoke("logs", "get_app_logs", R"({"limit":0})");
  EXPECT_EQ(json::write(answer_of("logs").value), "[]");
}

TEST_F(DispatcherTest, BadArgumentsRejectTheCallAndChangeNothing) {
  // r1 starts failed so the final check shows that no refused call reached the store.
  add_recording("r1", "failed");
  struct Case {
    std::string cmd;
    std::string args;
    std::string text;
  };
  const Case cases[] = {
      {"get_app_logs", "{}",
       "invalid args `limit` for command `get_app_logs`: command get_app_logs missing required key "
       "limit"},
      {"get_app_logs", R"({"limit":"100"})",
       "invalid args `limit` for command `get_app_logs`: invalid type: string \"100\", expected "
       "i32"},
      {"get_app_logs", R"({"limit":4294967296})",
       "invalid args `limit` for command `get_app_logs`: invalid value: integer `4294967296`, "
       "expected i32"},
      {"start_download", R"({"id":1})",
       "invalid args `id` for command `start_download`: invalid type: integer `1`, expected a "
       "string"},
      {"pause_download", "{}",
       "invalid args `id` for command `pause_download`: command pause_download missing required "
       "key id"},
      {"bulk_pause", R"({"ids":["r1",2]})",
       "invalid args `ids` for command `bulk_pause`: invalid type: integer `2`, expected a string"},
      {"bulk_download", "{}",
       "invalid args `ids` for command `bulk_download`: command bulk_download missing required key "
       "ids"},
      {"open_file_path", R"({"path":null})",
       "invalid args `path` for command `open_file_path`: invalid type: null, expected a string"},
      {"save_settings", "{}",
       "invalid args `settings` for command `save_settings`: command save_settings missing "
       "required key settings"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto tag = std::to_string(n++);
    ASSERT_TRUE(invoke(tag, c.cmd, c.args));
    const auto answer = answer_of(tag);
    EXPECT_EQ(answer.kind, "err") << c.cmd << " " << c.args;
    EXPECT_EQ(answer.value, c.text) << c.cmd << " " << c.args;
  }
  // Neither the failed row nor the desktop was touched by any refused call.
  EXPECT_EQ(status_of("r1"), "failed");
  EXPECT_TRUE(desktop_->opened().empty());
}

TEST_F(DispatcherTest, SettingsOfTheWrongShapeAreAnArgumentError) {
  // A settings object missing fields is refused as an argument error; only the prefix of the text
  // is fixed by the test.
  invoke("s", "save_settings", R"({"settings":{"client_id":"x"}})");
  const auto answer = answer_of("s");
  EXPECT_EQ(answer.kind, "err");
  EXPECT_TRUE(answer.value.get<std::string>().starts_with(
      "invalid args `settings` for command `save_settings`: "))
      << answer.value;
}

TEST_F(DispatcherTest, OpenFilePathOpensTheFolder) {
  const fs::path folder = data_.root() / "my recordings";
  fs::create_directories(folder);
  std::ofstream(folder / "a file.mp4") << "x";
  // The system reads a path up to its first NUL: "a file.mp4" would be opened itself.
  const auto nul = std::string(1, '\0');
  // An existing file and its folder both open the folder; missing, empty, relative and NUL-holding
  // paths are all refused with the same message.
  const std::pair<fs::path, std::string> cases[] = {
      {folder / "a file.mp4", "ok"},   {folder, "ok"},
      {folder / "deleted.mp4", "err"}, {"", "err"},
      {"bare-name.mp4", "err"},        {(folder / "a file.mp4").string() + nul + "/x", "err"},
      {folder.string() + nul, "err"},
  };
  int n = 0;
  for (const auto& [path, kind] : cases) {
    const auto tag = std::to_string(n++);
    json::Value args = json::Value::object();
    args["path"] = path.string();
    invoke(tag, "open_file_path", json::write(args));
    const auto answer = answer_of(tag);
    EXPECT_EQ(answer.kind, kind) << path;
    if (kind == "err")
      EXPECT_EQ(answer.value, "Directory or file does not exist on disk");
    else
      EXPECT_EQ(json::write(answer.value), "true");
  }
  const auto opened = desktop_->opened();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].first, folder.string());
  EXPECT_EQ(opened[1].first, folder.string());
  EXPECT_EQ(opened[0].second, platform::OpenKind::path);
}

TEST_F(DispatcherTest, OpenFailureIsAnswered) {
  // The desktop's failure text is answered unchanged as the error.
  desktop_->open_failure = "No application is registered as handling this file";
  json::Value args = json::Value::object();
  args["path"] = data_.root().string();
  invoke("o", "open_file_path", json::write(args));
  EXPECT_EQ(answer_of("o").value, "No application is registered as handling this file");
}

TEST_F(DispatcherTest, MainCallsWaitInOrderWhileThePickerIsOpen) {
  ASSERT_TRUE(invoke("pick", "select_directory"));
  ASSERT_TRUE(desktop_->picker_waiting());
  // While the picker is open, later main calls queue. Once it answers, only the picker's reply is
  // sent and the rest wait for run_posted. "first" then runs, and "second" opens a new picker.
  invoke("first", "get_auth_status");
  invoke("second", "select_directory");
  invoke("third", "get_recordings");
  EXPECT_TRUE(answers_.order().empty());

  desktop_->answer_picker("/home/me/Zoom");
  EXPECT_EQ(answers_.order(), (std::vector<std::string>{"pick"}));
  EXPECT_EQ(answer_of("pick").value, "/home/me/Zoom");
  main_->run_posted();
  // The second picker holds "third" again until it answers.
  EXPECT_EQ(answers_.order(), (std::vector<std::string>{"pick", "first"}));
  // Cancelling the picker answers ok with null and releases "third".
  desktop_->answer_picker(std::nullopt);
  main_->run_posted();
  EXPECT_EQ(answers_.order(), (std::vector<std::string>{"pick", "first", "second", "third"}));
  EXPECT_EQ(answer_of("second").kind, "ok");
  EXPECT_TRUE(answer_of("second").value.is_null());
}

TEST_F(DispatcherTest, ACallArrivingBeforeTheHeldCallsRanWaitsBehindThem) {
  invoke("pick", "select_directory");
  invoke("held", "get_auth_status");
  desktop_->answer_picker(std::nullopt);
  // The picker has answered, but the held call has not run yet.
  invoke("late", "get_auth_status");
  EXPECT_EQ(answers_.order(), (std::vector<std::string>{"pick"}));
  // One run_posted sends both, held first: late came after the picker answered yet still queues
  // behind held.
  main_->run_posted();
  EXPECT_EQ(answers_.order(), (std::vector<std::string>{"pick", "held", "late"}));
}

TEST_F(DispatcherTest, TaskCommandsAnswerWhileThePickerIsOpen) {
  invoke("pick", "select_directory");
  // retry_failed_downloads is a task command, so it answers while the picker still holds the main
  // queue.
  invoke("retry", "retry_failed_downloads");
  EXPECT_EQ(json::write(answer_of("retry").value), "true");
  // Answers the picker so no call is left waiting when the fixture ends.
  desktop_->answer_picker(std::nullopt);
}

TEST_F(DispatcherTest, StartDownloadLeavesACompletedRowAlone) {
  add_recording("done", "completed");
  // A completed row answers true but keeps its status, and no transfer starts.
  invoke("s", "start_download", R"({"id":"done"})");
  EXPECT_EQ(json::write(answer_of("s").value), "true");
  EXPECT_EQ(status_of("done"), "completed");
  EXPECT_FALSE(backend_.downloads->is_active("done"));
}

TEST_F(DispatcherTest, PausesOfInactiveIdsAnswerTrue) {
  add_recording("r1", "downloading");
  invoke("p", "pause_download", R"({"id":"r1"})");
  invoke("b", "bulk_pause", R"({"ids":[]})");
  // An empty list, unknown ids and duplicates are all accepted; pausing ids with no active
  // transfer changes no status and emits no event.
  invoke("c", "bulk_pause", R"({"ids":["r1","nope","r1"]})");
  for (const auto* tag : {"p", "b", "c"})
    EXPECT_EQ(json::write(answer_of(tag).value), "true") << tag;
  EXPECT_EQ(status_of("r1"), "downloading");
  EXPECT_TRUE(events_->events().empty());
}

TEST_F(DispatcherTest, BulkDownloadAndRetryMarkRowsPending) {
  add_recording("a", "failed");
  add_recording("b", "completed");
  add_recording("c", "paused");
  add_recording("d", "failed");
  {
    auto db = db::open_db();
    auto settings = db::load_settings(*db);
    settings->parallel_downloads = 0;  // nothing leaves "pending" for a transfer
    ASSERT_TRUE(db::write_settings(*db, *settings));
  }
  // b is completed and stays so, c moves from paused to pending, and missing is ignored; a, not
  // listed, stays failed.
  invoke("bulk", "bulk_download", R"({"ids":["b","c","missing"]})");
  EXPECT_EQ(json::write(answer_of("bulk").value), "true");
  EXPECT_EQ(status_of("b"), "completed");
  EXPECT_EQ(status_of("c"), "pending");
  EXPECT_EQ(status_of("a"), "failed");
  // Retry moves every failed row, a and d, to pending and leaves completed b alone.
  invoke("retry", "retry_failed_downloads");
  EXPECT_EQ(json::write(answer_of("retry").value), "true");
  EXPECT_EQ(status_of("a"), "pending");
  EXPECT_EQ(status_of("d"), "pending");
  EXPECT_EQ(status_of("b"), "completed");
}

TEST_F(DispatcherTest, SyncWithoutAccountIsAnswered) {
  // Without stored tokens the sync is refused with this text.
  invoke("sync", "sync_recordings_now");
  const auto answer = answer_of("sync");
  EXPECT_EQ(answer.kind, "err");
  EXPECT_EQ(answer.value, "Zoom account not connected.");
}

TEST_F(DispatcherTest, ConnectChecksCredentialsBeforeOpeningTheBrowser) {
  struct Case {
    std::optional<std::string> id, secret;
    std::string text;
  };
  // A missing id is reported before a missing secret; empty strings pass the missing checks but
  // fail the emptiness check.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Client ID must be configured in Settings first"},
      {"", std::nullopt, "Client Secret must be configured in Settings first"},
      {"cid", "", "Client ID and Client Secret cannot be empty."},
      {"", "secret", "Client ID and Client Secret cannot be empty."},
  };
  int n = 0;
  for (const auto& c : cases) {
    {
      auto db = db::open_db();
      auto settings = db::load_settings(*db);
      settings->client_id = c.id;
      settings->client_secret = c.secret;
      ASSERT_TRUE(db::write_settings(*db, *settings));
    }
    const auto tag = std::to_string(n++);
    invoke(tag, "connect_zoom");
    EXPECT_EQ(answer_of(tag).value, c.text);
  }
  // No case got as far as opening the browser.
  EXPECT_TRUE(desktop_->opened().empty());
}

TEST_F(DispatcherTest, ConnectListensBeforeItOpensAndFreesThePortWhenOpeningFails) {
  store_credentials();
  const auto port = backend_.config.oauth_port;
  std::optional<std::string> answered_while_opening;
  // on_open runs while connect_zoom opens the browser, so this request shows whether the callback
  // listener is already up; the 2-second timeout keeps a missing listener from hanging the test.
  desktop_->on_open = [&](std::string_view) {
    httplib::Client listener("127.0.0.1", port);
    listener.set_connection_timeout(2);
    auto answer = listener.Get("/");
    answered_while_opening = answer ? answer->body : httplib::to_string(answer.error());
  };
  desktop_->open_failure = "no browser";
  invoke("c", "connect_zoom");
  EXPECT_EQ(answer_of("c").value, "no browser");
  EXPECT_EQ(answered_while_opening, "Waiting for Zoom authentication...");
  // Answered means stopped: the port can be listened on again at once.
  auto again = zoom::OAuthListener::start(port, "next");
  EXPECT_TRUE(again) << again.error();
  // A failed connect leaves the account unconnected; value_or(true) makes a failed read fail the
  // check too.
  auto status = db::get_auth_status();
  EXPECT_EQ(status.value_or(true), false);
}

TEST_F(DispatcherTest, ConnectThatCannotListenOpensNothing) {
  store_credentials();
  // A listener already holding the port makes connect_zoom fail with the OS error text before any
  // browser is opened.
  auto earlier = zoom::OAuthListener::start(backend_.config.oauth_port, "earlier");
  ASSERT_TRUE(earlier) << earlier.error();
  invoke("c", "connect_zoom");
  EXPECT_EQ(answer_of("c").value,
            "Failed to start OAuth server: Address already in use (os error 98)");
  EXPECT_TRUE(desktop_->opened().empty());
}

// A "task" command run as "main" would hold the window for a whole
// synchronisation; a "main" one run as a task would lose its order.
TEST_F(DispatcherTest, TaskCommandsAnswerFromTheRuntimeAndMainCommandsBeforeReturning) {
  add_recording("done", "completed");  // start_download then starts no transfer
  const std::pair<std::string, std::string_view> tasks[] = {
      {"connect_zoom", "{}"},
      {"bulk_download", R"({"ids":[]})"},
      {"sync_recordings_now", "{}"},
      {"retry_failed_downloads", "{}"},
  };
  // Task commands may answer later, but each must answer from a task (a non-zero task id) on
  // another thread.
  for (const auto& [cmd, args] : tasks) {
    ASSERT_TRUE(invoke(cmd, cmd, args));
    const auto answer = answer_of(cmd);
    EXPECT_NE(answer.kind, "none") << cmd;
    EXPECT_NE(answer.task, 0u) << cmd << " did not run as a task";
    EXPECT_NE(answer.thread, std::this_thread::get_id()) << cmd;
  }
  const std::pair<std::string, std::string_view> mains[] = {
      {"get_settings", "{}"},
      {"save_settings", "{}"},
      {"disconnect_zoom", "{}"},
      {"get_auth_status", "{}"},
      {"get_recordings", "{}"},
      {"get_sync_history", "{}"},
      {"get_app_logs", R"({"limit":1})"},
      {"clear_app_logs", "{}"},
      {"get_dashboard_stats", "{}"},
      {"start_download", R"({"id":"done"})"},
      {"pause_download", R"({"id":"none"})"},
      {"bulk_pause", R"({"ids":[]})"},
      {"open_file_path", R"({"path":""})"},
  };
  // Refused calls such as save_settings with {} count too, since an error is also an answer.
  for (const auto& [cmd, args] : mains) {
    ASSERT_TRUE(invoke(cmd, cmd, args));
    // A zero wait: a main command must have answered before handle_invoke returned, on the calling
    // thread and with no task.
    const auto answer = answers_.wait(cmd, std::chrono::milliseconds(0));
    ASSERT_TRUE(answer) << cmd << " did not answer before handle_invoke returned";
    EXPECT_EQ(answer->task, 0u) << cmd;
    EXPECT_EQ(answer->thread, std::this_thread::get_id()) << cmd;
  }
}

}  // namespace
}  // namespace harvio::commands
