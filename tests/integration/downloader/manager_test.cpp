/*
 * Integration tests for the download manager: one task per id, pausing and resuming, filling free
 * slots from the queue up to the parallel-download limit, recording failures, and handling a
 * runtime that cannot start threads. Each test adds recordings served by the fixture's fake
 * server. It then drives the manager through the downloader free functions and checks four things:
 * the emitted progress events, the stored row, the target file and the server's request log. Many
 * tests reset runtime_ before the final checks on the server log, active count or file, and expect
 * the tasks to have ended by then.
 */
#include "downloader/manager.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/statement.hpp"
#include "download_fixture.hpp"

namespace harvio::testing {
namespace {

using downloader::DownloadProgress;
using namespace std::chrono_literals;

class Manager : public DownloadTest {
 protected:
  // A file that takes about `pieces` * 20 ms to arrive.
  static FileSpec paced(std::size_t piece = 1000) {
    FileSpec file_spec;
    file_spec.chunk_size = piece;
    file_spec.delay = 20ms;
    return file_spec;
  }
};

TEST_F(Manager, SpawnRunsOneTaskPerIdAndSendsNoEventOfItsOwn) {
  const auto content = generated_content(40'000);
  // paced(1000) sends these 40,000 bytes as 40 pieces, about 800 ms, so the second spawn_download
  // comes while the first task is still active.
  add_recording("one", content, paced(1000));
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "one")), "success");
  // A second spawn for an id that is already active still reports success but starts nothing,
  // hence one active task and one request.
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "one")), "success");
  EXPECT_EQ(manager_->active_count(), 1U);
  ASSERT_TRUE(emitter_->wait_for_status("one", "completed"));
  runtime_.reset();

  EXPECT_EQ(server_.requests_to("/files/one").size(), 1U);
  EXPECT_EQ(manager_->active_count(), 0U);
  // spawn_download emits nothing itself, so the first event recorded must be a tick from the task.
  EXPECT_EQ(emitter_->progress("one").front().status, "downloading")
      << "the first event is the task's first tick";
  EXPECT_EQ(read_file(target_of("one")), content);
}

TEST_F(Manager, PausingStopsTheTaskAtItsNextChunkAndALaterStartResumes) {
  const auto content = generated_content(200'000);
  add_recording("long", content, paced(2000));
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "long")), "success");
  // Waiting for a first event means the task has stored a nonzero progress before the pause, which
  // the manager's event then reports.
  ASSERT_TRUE(emitter_->wait_for("long", [](const auto& events) { return !events.empty(); }));

  ASSERT_EQ(outcome(downloader::pause_active_download(*manager_, "long")), "success");
  // The id leaves the active set as soon as pause_active_download returns, without waiting for the
  // task to notice the signal.
  EXPECT_FALSE(manager_->is_active("long"));
  // The manager's own event: the stored progress, no byte counts.
  auto events = emitter_->progress("long");
  // The manager's event carries total_bytes 0, while the task's carries byte counts; that is how
  // the two are told apart.
  auto manager_event = std::find_if(events.begin(), events.end(), [](const DownloadProgress& e) {
    return e.status == "paused" && e.total_bytes == 0;
  });
  ASSERT_NE(manager_event, events.end());
  EXPECT_EQ(*manager_event, (DownloadProgress{"long", "paused", manager_event->progress, 0, 0, 0, 0,
                                              std::nullopt}));
  EXPECT_GT(manager_event->progress, 0.0) << "the first tick stored the progress";

  ASSERT_TRUE(emitter_->wait_for_status("long", "paused"));
  runtime_.reset();
  // The task's event may come before or after the manager's.
  DownloadProgress task_event;
  for (const auto& e : emitter_->progress("long")) {
    if (e.status == "paused" && e.total_bytes > 0)
      task_event = e;
  }
  EXPECT_EQ(task_event.total_bytes, 200'000U);
  EXPECT_GT(task_event.bytes_downloaded, 0U);
  // The task stopped partway: more than nothing, less than the 200,000 bytes served.
  EXPECT_LT(task_event.bytes_downloaded, 200'000U);
  auto stored = row("long");
  EXPECT_EQ(stored.download_status, "paused");
  // Both write "paused"; the manager's write carries the progress it read.
  EXPECT_LE(stored.download_progress, task_event.progress);
  const auto kept = read_file(target_of("long"));
  // The file holds exactly bytes_downloaded bytes, so what was received was written out and
  // nothing past it.
  EXPECT_EQ(kept, content.substr(0, task_event.bytes_downloaded)) << "flushed, nothing more";

  // A fresh runtime and manager start the id again from the kept partial file.
  runtime_ = std::make_unique<tasks::TaskRuntime>();
  manager_ = make_manager({});
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "long")), "success");
  ASSERT_TRUE(emitter_->wait_for_status("long", "completed", 30s));
  // The resume asks only for the rest: for example, 60,000 kept bytes give "bytes=60000-".
  EXPECT_EQ(server_.requests_to("/files/long").back().header("Range"),
            "bytes=" + std::to_string(kept.size()) + "-");
  EXPECT_EQ(read_file(target_of("long")), content);
}

TEST_F(Manager, PausingAnInactiveIdChangesNothing) {
  add_recording("idle", "abc", {}, "failed");
  // The id is not in the active set, so the pause succeeds without touching the "failed" row or
  // emitting an event.
  ASSERT_EQ(outcome(downloader::pause_active_download(*manager_, "idle")), "success");
  EXPECT_EQ(row("idle").download_status, "failed");
  EXPECT_EQ(emitter_->event_count(), 0U);
}

TEST_F(Manager, PausingAnIdWithoutARowSucceedsWithProgressZero) {
  auto [sender, receiver] = tasks::make_pause_signal();
  manager_->with_active_downloads(
      [&, s = sender](downloader::ActiveDownloads& active) { active.emplace("ghost", s); });
  ASSERT_EQ(outcome(downloader::pause_active_download(*manager_, "ghost")), "success");
  EXPECT_EQ(receiver.check(), tasks::PauseState::sent);
  // With no row to read, the manager's paused event reports progress 0.
  EXPECT_EQ(emitter_->progress("ghost"),
            (std::vector<DownloadProgress>{{"ghost", "paused", 0, 0, 0, 0, 0, std::nullopt}}));
}

TEST_F(Manager, TheQueueFillsFreeSlotsUpToTheLimit) {
  set_parallel_downloads(3);
  // This row is already "downloading" and has its own task, so it takes one of the three slots.
  add_recording("running", generated_content(100'000), paced(2000), "downloading");
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "running")), "success");
  for (int i = 0; i < 5; ++i)
    add_recording(fmt::format("q{}", i), generated_content(20'000), paced(2000));

  ASSERT_EQ(outcome(downloader::process_queue(manager_)), "success");
  std::vector<std::string> started;
  for (const auto& e : emitter_->progress()) {
    // A start from the queue shows as a "downloading" event with every count at zero, unlike a
    // task's ticks.
    if (e == DownloadProgress{e.id, "downloading", 0, 0, 0, 0, 0, std::nullopt})
      started.push_back(e.id);
  }
  EXPECT_EQ(started.size(), 2U) << "one of three slots is taken";

  // Each completion fills the slots again until the queue is empty.
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(emitter_->wait_for_status(fmt::format("q{}", i), "completed", 30s)) << i;
  runtime_.reset();
  EXPECT_LE(server_.most_transfers_at_once(), 3);
  // The peak matches the limit exactly: the slots were filled, never overfilled.
  EXPECT_EQ(server_.most_transfers_at_once(), 3);
}

TEST_F(Manager, ALimitOfZeroNeverStartsFromTheQueueButSpawnStillDoes) {
  // With a limit of 0, and of -4 below, process_queue starts nothing and emits nothing.
  set_parallel_downloads(0);
  add_recording("z", "abc");
  ASSERT_EQ(outcome(downloader::process_queue(manager_)), "success");
  EXPECT_EQ(manager_->active_count(), 0U);
  EXPECT_EQ(emitter_->event_count(), 0U);
  set_parallel_downloads(-4);
  ASSERT_EQ(outcome(downloader::process_queue(manager_)), "success");
  EXPECT_EQ(manager_->active_count(), 0U);

  // spawn_download ignores the limit and still runs the download.
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "z")), "success");
  ASSERT_TRUE(emitter_->wait_for_status("z", "completed"));
}

TEST_F(Manager, OverlappingQueueCallsStartOneTaskPerRow) {
  set_parallel_downloads(10);
  for (int i = 0; i < 4; ++i)
    add_recording(fmt::format("o{}", i), generated_content(30'000), paced(3000));
  std::vector<std::jthread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back(
        [&] { EXPECT_EQ(outcome(downloader::process_queue(manager_)), "success"); });
  // Clearing the vector joins the jthreads, so all four queue calls have returned before the waits
  // begin.
  callers.clear();
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(emitter_->wait_for_status(fmt::format("o{}", i), "completed", 30s));
  runtime_.reset();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(server_.requests_to("/files/o" + std::to_string(i)).size(), 1U) << i;
}

TEST_F(Manager, AFailureIsRecordedAndDoesNotFillTheSlots) {
  set_parallel_downloads(1);
  add_recording("broken", "x", FileSpec::answer(404, "{}", "application/json"));
  // With a limit of 1, this row can only start once the slot is free again.
  add_recording("next", "abc");  // waits for the one slot
  ASSERT_EQ(outcome(downloader::process_queue(manager_)), "success");
  ASSERT_TRUE(emitter_->wait_for_status("broken", "failed"));
  runtime_.reset();

  auto stored = row("broken");
  EXPECT_EQ(stored.download_status, "failed");
  EXPECT_EQ(stored.download_progress, 0.0);
  EXPECT_EQ(
      emitter_->progress("broken").back(),
      (DownloadProgress{"broken", "failed", 0, 0, 0, 0, 0, "Server returned HTTP 404 Not Found"}));
  EXPECT_EQ(log_messages().back(),
            "error: Download failed for Meeting broken: Server returned HTTP 404 Not Found");
  EXPECT_EQ(manager_->active_count(), 0U);
  // The failed task does not call for the queue, so the second row is never started.
  EXPECT_EQ(row("next").download_status, "pending") << "no slot is filled after a failure";
  EXPECT_TRUE(server_.requests_to("/files/next").empty());
}

TEST_F(Manager, AFailureForAnIdWithoutARowIsLoggedUnderTheId) {
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "no-row")), "success");
  ASSERT_TRUE(emitter_->wait_for_status("no-row", "failed"));
  runtime_.reset();
  EXPECT_EQ(log_messages().back(),
            "error: Download failed for no-row: Recording not found in DB: Query returned no rows");
}

TEST_F(Manager, AnEndingTaskLeavesAnotherTasksEntryForTheSameId) {
  auto [old_sender, old_receiver] = tasks::make_pause_signal();
  auto [new_sender, new_receiver] = tasks::make_pause_signal();
  manager_->with_active_downloads(
      [&, s = new_sender](downloader::ActiveDownloads& active) { active.emplace("same", s); });

  // The task runs on the calling thread with the old signal's receiver; when it ends it must
  // remove only an entry holding its own signal.
  downloader::run_download_task(manager_, "same", std::move(old_receiver));

  EXPECT_TRUE(manager_->with_active_downloads([&](downloader::ActiveDownloads& active) {
    // same_as compares signal identity, so the entry must still be the newer sender.
    return active.contains("same") && active.at("same")->same_as(*new_sender);
  }));
  downloader::run_download_task(manager_, "same", std::move(new_receiver));
  // The task owning the current signal does remove the entry.
  EXPECT_FALSE(manager_->is_active("same"));
}

TEST_F(Manager, ATaskThatThrowsLeavesTheActiveSetAndIsMarkedFailed) {
  add_recording("throws", "abc");
  downloader::DownloadEnvironment env;
  // The free-space probe throws inside the task, standing in for any exception the task does not
  // handle.
  env.free_space = [](const std::filesystem::path&) -> std::optional<std::uint64_t> {
    throw std::runtime_error("probe broke");
  };
  manager_ = make_manager(std::move(env));
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "throws")), "success");
  ASSERT_TRUE(emitter_->wait_for_status("throws", "failed"));
  runtime_.reset();
  EXPECT_FALSE(manager_->is_active("throws"));
  // The exception becomes the failed event's error_message, and the id still leaves the active
  // set.
  EXPECT_EQ(emitter_->progress("throws").back().error_message,
            R"(task 1 panicked with message "probe broke")");
  EXPECT_EQ(row("throws").download_status, "failed");
}

TEST_F(Manager, AFailureWithoutADatabaseStillReachesThePage) {
  ::setenv("XDG_DATA_HOME", "relative/not/usable", 1);
  ::setenv("HOME", "also-relative", 1);
  downloader::mark_download_failed(*manager_, "x", "boom");
  EXPECT_EQ(emitter_->progress("x"),
            (std::vector<DownloadProgress>{{"x", "failed", 0, 0, 0, 0, 0, "boom"}}));
}

TEST_F(Manager, OverlappingQueueCallsNeverStartMoreThanTheLimit) {
  set_parallel_downloads(2);
  for (int i = 0; i < 3; ++i)
    add_recording(fmt::format("p{}", i), generated_content(100'000), paced(1000));
  add_recording("extra", generated_content(100'000), paced(1000), "downloading");

  // The queue call counts no running download; then another download starts
  // before it reads the pending rows.
  // Later queue calls (of the tasks that end) only count.
  auto counted = std::make_shared<std::atomic<int>>(0);
  downloader::DownloadEnvironment env;
  // The hook runs once the queue call has counted active downloads; only the first call
  // (post-increment sees 0) spawns "extra" in between.
  env.queue_counted = [this, counted] {
    if ((*counted)++ == 0) {
      EXPECT_EQ(outcome(downloader::spawn_download(manager_, "extra")), "success");
    }
  };
  manager_ = make_manager(std::move(env));
  ASSERT_EQ(outcome(downloader::process_queue(manager_)), "success");
  ASSERT_GE(counted->load(), 1) << "the queue call never counted";

  // The queue saw zero running and a limit of 2, yet only one row was started, so the queue call
  // took the download that began meanwhile into account; 100,000 bytes at 1000 per 20 ms take
  // about 2 s, so both are still active here.
  EXPECT_EQ(manager_->active_count(), 2U);
  std::size_t started = 0;
  for (const auto& e : emitter_->progress())
    started += e.status == "downloading" && e.total_bytes == 0 ? 1 : 0;
  EXPECT_EQ(started, 1U) << "one start from the queue, the other slot is the extra download";
}

// Holds back a task's own "paused" event until the id has completed, or for
// 3 s, as a slow page would: a task that ends late must not have the last word.
class SlowPauseEmitter : public RecordingEmitter {
 public:
  // Holding back the event blocks the emitting task's own thread for up to 3 s.
  void emit(std::string_view event, std::string payload_json) override {
    auto payload = json::parse(payload_json).value();
    if (payload["status"].get<std::string>() == "paused" &&
        payload["total_bytes"].get<std::uint64_t>() > 0)
      wait_for_status(payload["id"].get<std::string>(), "completed", 3s);
    RecordingEmitter::emit(event, std::move(payload_json));
  }
};

TEST_F(Manager, APauseAndAnImmediateStartLeaveExactlyTheServersBytes) {
  emitter_ = std::make_shared<SlowPauseEmitter>();
  manager_ = make_manager({});
  const auto content = generated_content(400'000);
  // Long pauses between the pieces, so the paused task still holds bytes in
  // its buffer when the new task begins; both resume and append.
  auto slow = paced(20'000);
  // 400,000 bytes in 20,000-byte pieces every 100 ms take about 2 s in all.
  slow.delay = 100ms;
  add_recording("again", content, slow);
  // A 50,000-byte partial file makes the first task resume with a Range request and append.
  write_file(target_of("again"), content.substr(0, 50'000));
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "again")), "success");
  ASSERT_TRUE(emitter_->wait_for("again", [](const auto& events) {
    return !events.empty() && events.back().bytes_downloaded >= 150'000;
  }));

  ASSERT_EQ(outcome(downloader::pause_active_download(*manager_, "again")), "success");
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "again")), "success");
  ASSERT_TRUE(emitter_->wait_for_status("again", "completed", 60s));
  runtime_.reset();

  const auto kept = read_file(target_of("again"));
  EXPECT_EQ(kept.size(), content.size());
  EXPECT_TRUE(kept == content) << "the server's bytes, each once";
  EXPECT_EQ(row("again").download_status, "completed");
  // The old task's held-back "paused" event must not end up after the new task's completion.
  EXPECT_EQ(emitter_->progress("again").back(),
            (DownloadProgress{"again", "completed", 100.0, 400'000, 400'000, 0, 0, std::nullopt}))
      << "the last event is the new task's";
}

TEST_F(Manager, APauseStopsAStalledTransferWithoutWaitingForTheNextChunk) {
  FileSpec stalled;
  stalled.chunk_size = 1000;
  // The head comes at once, the first piece only after 40 s.
  stalled.delay = 40s;  // the head comes at once, the first piece much later
  add_recording("stalled", generated_content(3000), stalled);
  downloader::DownloadEnvironment env;
  env.timeouts = {downloader::kConnectTimeout, downloader::kLowSpeedBytes,
                  downloader::kLowSpeedTime};
  manager_ = make_manager(std::move(env));
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "stalled")), "success");
  // Polls for up to 200 × 50 ms = 10 s until the task has marked the row "downloading".
  for (int i = 0; i < 200 && row("stalled").download_status != "downloading"; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(row("stalled").download_status, "downloading");

  ASSERT_EQ(outcome(downloader::pause_active_download(*manager_, "stalled")), "success");

  // The paused event arrives within 15 s, well before the 40 s piece, so the pause did not wait
  // for data.
  ASSERT_TRUE(emitter_->wait_for_status("stalled", "paused", 15s));
  auto events = emitter_->progress("stalled");
  EXPECT_NE(std::find(events.begin(), events.end(),
                      DownloadProgress{"stalled", "paused", 0, 0, 3000, 0, 0, std::nullopt}),
            events.end());
}

TEST_F(Manager, APauseWhileTheHeadIsAwaitedEndsTheTaskAndLeavesTheFileAsItWas) {
  const std::string content = generated_content(5000);
  FileSpec slow = FileSpec::bytes(content);
  // The response head is held back 40 s, so the task is still waiting for it when paused.
  slow.head_delay = 40s;
  add_recording("slow", content, slow);
  write_file(target_of("slow"), content.substr(0, 1000));
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "slow")), "success");
  // Pausing only after the request has reached the server puts the pause in the wait for the head.
  for (int i = 0; i < 200 && server_.requests_to("/files/slow").empty(); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(server_.requests_to("/files/slow").empty());

  ASSERT_EQ(outcome(downloader::pause_active_download(*manager_, "slow")), "success");
  ASSERT_TRUE(emitter_->wait_for_status("slow", "paused", 15s)) << "the task waited for the head";
  auto events = emitter_->progress("slow");
  EXPECT_NE(std::find(events.begin(), events.end(),
                      DownloadProgress{"slow", "paused", 20.0, 1000, 5000, 0, 0, std::nullopt}),
            events.end());
  EXPECT_EQ(row("slow").download_status, "paused");
  EXPECT_EQ(read_file(target_of("slow")), content.substr(0, 1000))
      << "the file is as the request found it";
}

// A runtime that can start no thread at all.
std::unique_ptr<tasks::TaskRuntime> runtime_without_threads() {
  // The second argument starts each task's thread; throwing EAGAIN reproduces the system refusing
  // to create one.
  return std::make_unique<tasks::TaskRuntime>(
      std::chrono::seconds(10), [](const std::function<void()>&) {
        throw std::system_error(EAGAIN, std::generic_category());
      });
}

TEST_F(Manager, ATaskTheRuntimeCannotRunFailsAtOnce) {
  constexpr const char* kRefused =
      "failed to spawn thread: Resource temporarily unavailable (os error 11)";
  set_parallel_downloads(1);
  add_recording("spawned", "abc");
  add_recording("queued", "abc");
  runtime_ = runtime_without_threads();
  manager_ = make_manager({});

  // spawn_download reports success even though the task could not start; the failure shows in the
  // row and the event.
  ASSERT_EQ(outcome(downloader::spawn_download(manager_, "spawned")), "success");
  EXPECT_FALSE(manager_->is_active("spawned"));
  EXPECT_EQ(row("spawned").download_status, "failed");
  EXPECT_EQ(emitter_->progress("spawned").back(),
            (DownloadProgress{"spawned", "failed", 0, 0, 0, 0, 0, kRefused}));

  // The failed "spawned" row is no longer pending, so the queue picks "queued"; that start is
  // refused too and is recorded the same way.
  ASSERT_EQ(outcome(downloader::process_queue(manager_)), "success");
  EXPECT_EQ(manager_->active_count(), 0U);
  EXPECT_EQ(row("queued").download_status, "failed");
  EXPECT_EQ(emitter_->progress("queued").back(),
            (DownloadProgress{"queued", "failed", 0, 0, 0, 0, 0, kRefused}));
  EXPECT_EQ(log_messages().back(),
            std::string("error: Download failed for Meeting queued: ") + kRefused);
}

}  // namespace
}  // namespace harvio::testing
