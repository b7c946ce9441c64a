/*
 * Checks that connect_zoom, run inside one task of the global TaskRuntime, finishes the whole
 * OAuth connection without spawning any further task. A fake Zoom server supplies the authorize
 * and token endpoints. A settings row points the redirect at a free loopback port. PlayingBrowser
 * stands in for the desktop and follows the authorize address on its own thread. A probe task
 * before and after the connect reads task numbers, and these bracket the run: the two probes plus
 * the connect task must account for every task started.
 */
#include "commands/connect_zoom.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "db/connection.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "http/client.hpp"
#include "support/fake_zoom_server.hpp"
#include "support/free_port.hpp"
#include "support/task_runtime.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::commands {
namespace {

// Follows the authorize address to Zoom, and Zoom's redirect to the
// listener, as soon as the address is opened.
class PlayingBrowser final : public platform::Desktop {
 public:
  Status open(std::string_view target, platform::OpenKind) override {
    // std::launch::async runs the request on a separate thread, so open returns at once and
    // connect_zoom can go on to wait for the redirect; the future is kept so page_status can join
    // it later.
    page_status_ = std::async(std::launch::async, [address = std::string(target)] {
      http::Client browser;
      auto page = browser.send({http::Method::get, address, {}, {}, {}});
      // 0 marks a request that got no answer at all, so page_status can only report 200 when the
      // browser's request came back.
      return page ? page->status : 0;
    });
    return {};
  }
  // No folder is ever chosen; the callback is always given nullopt.
  void pick_folder(platform::FolderPicked done) override { done(std::nullopt); }

  // Blocks until the browser thread ends; a std::future can be read once, so this may be called
  // only once.
  int page_status() { return page_status_.get(); }

 private:
  std::future<int> page_status_;
};

// Spawns a throwaway task that returns the number the runtime gave it, so two probes bracket every
// task started in between; 0 if the spawn yields no value.
std::uint64_t next_task_number(tasks::TaskRuntime& runtime) {
  return runtime
      .spawn_awaited<std::uint64_t>(
          [] { return Result<std::uint64_t>(tasks::current_task_number()); })
      .get()
      .value_or(0);
}

// A second task would queue behind the worker that waits for it whenever
// the runtime can make no further thread.
TEST(ConnectZoom, WaitsForTheRedirectOnItsOwnTaskAndStartsNoOther) {
  test::TempDataDir data;
  ASSERT_TRUE(db::init_db());
  testing::FakeZoomServer zoom;
  ASSERT_TRUE(zoom.listening());
  zoom.set_client("cid", "secret");
  const auto port = testing::free_loopback_port();
  {
    auto db = db::open_db();
    ASSERT_TRUE(db);
    auto settings = db::load_settings(*db);
    ASSERT_TRUE(settings);
    settings->client_id = "cid";
    settings->client_secret = "secret";
    // The redirect address uses the same port that connect_zoom is told to listen on, so the
    // browser's redirect reaches its listener.
    settings->redirect_uri = fmt::format("http://127.0.0.1:{}/oauth/callback", port);
    ASSERT_TRUE(db::write_settings(*db, *settings));
  }

  auto& runtime = tasks::TaskRuntime::global();
  const auto before = next_task_number(runtime);
  PlayingBrowser browser;
  auto connected = runtime
                       .spawn_awaited<bool>([&]() -> Result<bool> {
                         auto status = connect_zoom(zoom.endpoints(), port, browser);
                         if (!status)
                           return fail(status.error());
                         return true;
                       })
                       .get();
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_EQ(browser.page_status(), 200);
  // If the first probe got N, connect took N+1, so this probe gets N+2 only when connect spawned
  // nothing of its own.
  EXPECT_EQ(next_task_number(runtime), before + 2) << "connect was one task and started none";
  EXPECT_EQ(db::get_auth_status(), Result<bool>(true));
}

}  // namespace
}  // namespace harvio::commands
