#include "services/scheduler.hpp"

#include <gtest/gtest.h>

#include "db/settings.hpp"
#include "db/statement.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::services {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::init_db()); }

  void set_interval(const std::string& word) {
    auto db = db::open_db();
    auto settings = db::load_settings(*db);
    settings->auto_sync_interval = word;
    ASSERT_TRUE(db::write_settings(*db, *settings));
  }

  // Passes the clock forward by `step` and makes one pass.
  bool pass_after(std::chrono::seconds step) {
    now_ += step;
    return scheduler_.pass();
  }

  test::TempDataDir data_;
  Clock::time_point now_{};
  int runs_ = 0;
  Scheduler scheduler_{[this] { return now_; }, [this] { ++runs_; }};
};

TEST_F(SchedulerTest, OffNeverStartsUntilChanged) {
  set_interval("off");
  for (int i = 0; i < 100; ++i)
    EXPECT_FALSE(pass_after(10s));
  set_interval("1h");
  EXPECT_TRUE(pass_after(10s));
  EXPECT_EQ(runs_, 1);
}

TEST_F(SchedulerTest, FifteenMinutesRunFromStartToStart) {
  set_interval("15m");
  EXPECT_TRUE(pass_after(10s));
  EXPECT_FALSE(pass_after(899s));
  EXPECT_TRUE(pass_after(1s));
  // A fraction short of 900 whole seconds is not yet due.
  now_ += 899s + 999ms;
  EXPECT_FALSE(scheduler_.pass());
  EXPECT_TRUE(pass_after(1s));
  EXPECT_EQ(runs_, 3);
}

TEST_F(SchedulerTest, ChangedIntervalIsMeasuredFromTheLastStart) {
  set_interval("1d");
  EXPECT_TRUE(pass_after(10s));
  EXPECT_FALSE(pass_after(3600s));
  set_interval("15m");
  EXPECT_TRUE(pass_after(10s));
  set_interval("OFF");  // any other word is an hour
  EXPECT_FALSE(pass_after(3599s));
  EXPECT_TRUE(pass_after(1s));
}

TEST_F(SchedulerTest, OffKeepsTheLastStart) {
  set_interval("15m");
  EXPECT_TRUE(pass_after(10s));
  set_interval("off");
  EXPECT_FALSE(pass_after(1000s));
  set_interval("1h");
  EXPECT_FALSE(pass_after(2599s));
  EXPECT_TRUE(pass_after(1s));
}

TEST_F(SchedulerTest, UnreadableSettingsStartNothingAndKeepTheLastStart) {
  set_interval("15m");
  EXPECT_TRUE(pass_after(10s));
  {
    // The row still says "15m", but a count beyond 32 bits fails the read.
    auto db = db::open_db();
    ASSERT_TRUE(db::execute(*db, "UPDATE settings SET parallel_downloads = 4294967296"));
    ASSERT_FALSE(db::load_settings(*db));
  }
  EXPECT_FALSE(pass_after(900s));
  EXPECT_FALSE(pass_after(86400s));
  {
    auto db = db::open_db();
    ASSERT_TRUE(db::execute(*db, "UPDATE settings SET parallel_downloads = 3"));
  }
  // Due at once: the unreadable passes left the start at 10 s.
  EXPECT_TRUE(pass_after(10s));
  EXPECT_FALSE(pass_after(10s));
  EXPECT_EQ(runs_, 2);
}

TEST_F(SchedulerTest, SleepComesFirstInEveryPass) {
  set_interval("15m");
  std::vector<std::string> trace;
  Scheduler traced([this] { return now_; }, [&] { trace.push_back("run"); });
  int sleeps = 0;
  run_scheduler_loop(traced, [&](std::chrono::seconds length) {
    EXPECT_EQ(length, 10s);
    trace.push_back("sleep");
    now_ += length;
    return ++sleeps <= 91;
  });
  // Runs at 10 s and at 910 s: after the 1st and the 91st sleep.
  std::vector<std::string> expected{"sleep", "run"};
  for (int i = 0; i < 90; ++i)
    expected.push_back("sleep");
  expected.push_back("run");
  expected.push_back("sleep");
  EXPECT_EQ(trace, expected);
}

}  // namespace
}  // namespace harvio::services
