/*
 * Exercises bulk_download, retry_failed_downloads and start_download against the DownloadTest
 * fixture, which supplies the manager, runtime, emitter and file server. Each test seeds recording
 * rows with statuses and sets the number of parallel slots, then runs a command. It reads the
 * emitter's progress events to learn which ids the queue started, and waits until those complete.
 * Row statuses are checked only after runtime_.reset(), and the file server's request log shows
 * which files were never fetched.
 */
#include "commands/download_commands.hpp"

#include <gtest/gtest.h>

#include "db/connection.hpp"
#include "db/statement.hpp"
#include "integration/downloader/download_fixture.hpp"

namespace harvio::testing {
namespace {

using namespace std::chrono_literals;

class DownloadCommands : public DownloadTest {
 protected:
  // The ids the queue started, from its "downloading" events with all numbers 0.
  std::vector<std::string> started_by_the_queue() const {
    std::vector<std::string> ids;
    for (const auto& e : emitter_->progress()) {
      // Comparing the whole struct keeps only "downloading" events whose counts are all zero and
      // whose optional is empty, so progress updates with nonzero counts are not taken for starts.
      if (e == downloader::DownloadProgress{e.id, "downloading", 0, 0, 0, 0, 0, std::nullopt})
        ids.push_back(e.id);
    }
    return ids;
  }
};

TEST_F(DownloadCommands, BulkDownloadMarksTheIdsPendingAndFillsTheSlots) {
  // Two slots: of the listed ids, "done" is already completed and "missing" has no row, so
  // "paused" and "failed" fill both slots; "left" is failed but unlisted.
  set_parallel_downloads(2);
  add_recording("done", "abc", {}, "completed");
  add_recording("paused", generated_content(1000), {}, "paused");
  add_recording("failed", generated_content(1000), {}, "failed");
  add_recording("left", generated_content(1000), {}, "failed");

  ASSERT_EQ(outcome(commands::bulk_download({"done", "paused", "failed", "missing"}, manager_)),
            "success");

  EXPECT_EQ(started_by_the_queue(), (std::vector<std::string>{"paused", "failed"}));
  ASSERT_TRUE(emitter_->wait_for_status("paused", "completed"));
  ASSERT_TRUE(emitter_->wait_for_status("failed", "completed"));
  runtime_.reset();
  EXPECT_EQ(row("done").download_status, "completed");
  // No request for the completed file shows that bulk_download left a completed row alone.
  EXPECT_TRUE(server_.requests_to("/files/done").empty());
  EXPECT_EQ(row("left").download_status, "failed") << "not in the list";
}

TEST_F(DownloadCommands, BulkDownloadOfNothingStillFillsTheSlots) {
  set_parallel_downloads(1);
  add_recording("waiting", generated_content(1000));
  // An empty list changes no row, yet the command still fills the one free slot with the row
  // already waiting.
  ASSERT_EQ(outcome(commands::bulk_download({}, manager_)), "success");
  EXPECT_EQ(started_by_the_queue(), (std::vector<std::string>{"waiting"}));
  ASSERT_TRUE(emitter_->wait_for_status("waiting", "completed"));
}

TEST_F(DownloadCommands, RetryMakesFailedRowsPendingAndFillsTheSlots) {
  set_parallel_downloads(3);
  add_recording("f1", generated_content(1000), {}, "failed");
  add_recording("f2", generated_content(1000), {}, "failed");
  // "kept" is paused, not failed, so retry must leave it paused while both failed rows start in
  // the three slots.
  add_recording("kept", generated_content(1000), {}, "paused");

  ASSERT_EQ(outcome(commands::retry_failed_downloads(manager_)), "success");

  EXPECT_EQ(started_by_the_queue(), (std::vector<std::string>{"f1", "f2"}));
  ASSERT_TRUE(emitter_->wait_for_status("f1", "completed"));
  ASSERT_TRUE(emitter_->wait_for_status("f2", "completed"));
  runtime_.reset();
  EXPECT_EQ(row("kept").download_status, "paused");
}

TEST_F(DownloadCommands, StartDownloadGoesBeyondTheLimitAndLeavesACompletedRowAlone) {
  // Zero slots: "now" still runs, showing that a direct start ignores the limit, while the
  // completed "finished" row gets no progress event at all.
  set_parallel_downloads(0);
  add_recording("now", generated_content(1000), {}, "failed");
  add_recording("finished", "abc", {}, "completed");
  ASSERT_EQ(outcome(commands::start_download("finished", manager_)), "success");
  ASSERT_EQ(outcome(commands::start_download("now", manager_)), "success");
  ASSERT_TRUE(emitter_->wait_for_status("now", "completed"));
  runtime_.reset();
  EXPECT_EQ(row("finished").download_status, "completed");
  EXPECT_TRUE(emitter_->progress("finished").empty());
}

}  // namespace
}  // namespace harvio::testing
