/*
 * Tests the sync history, the app log and the dashboard statistics: how many rows the getters give
 * and in what order, that clearing the log keeps ids growing, and that one badly typed stored
 * value fails a whole list. The statistics tests check how recordings are counted by status and
 * that a failing query yields zeros while the other figures still come through. Both fixtures are
 * Store under another name, giving db() for the connection and sql() for raw statements.
 */
#include <gtest/gtest.h>

#include <regex>

#include "db/app_log.hpp"
#include "db/history.hpp"
#include "db/recordings.hpp"
#include "db/stats.hpp"
#include "store_fixture.hpp"

namespace harvio::db {
namespace {

using HistoryAndLog = Store;

// UTC time with an optional fraction of 3, 6 or 9 digits and a +00:00 offset.
// "2025-01-02T03:04:05.123+00:00" matches, and the same time ending in "Z" does not.
bool is_timestamp(const std::string& text) {
  static const std::regex form(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
  return std::regex_match(text, form);
}

TEST_F(HistoryAndLog, HistoryAnswersTheNewest50) {
  // Odd i succeed with no error and even i fail with "why". The newest id, 60, is even and carries
  // "why"; 59 is odd, has no error and 59 records found; the newest 50 run from 60 down to 11.
  for (int i = 1; i <= 60; ++i)
    ASSERT_TRUE(insert_sync_history(db(), i % 2 ? "success" : "failed", i,
                                    i % 2 ? std::nullopt : std::optional<std::string>("why")));
  auto rows = get_sync_history();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 50u);
  EXPECT_EQ(rows->front().id, 60);
  EXPECT_EQ(rows->back().id, 11);
  EXPECT_EQ(rows->front().error_message, "why");
  EXPECT_EQ((*rows)[1].error_message, std::nullopt);
  EXPECT_EQ((*rows)[1].records_found, 59);
  EXPECT_TRUE(is_timestamp(rows->front().sync_time)) << rows->front().sync_time;
}

TEST_F(HistoryAndLog, LogsFollowTheLimitAndClearingKeepsIdsGrowing) {
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(insert_app_log(db(), "download", "info", "message " + std::to_string(i)));
  struct Case {
    std::int32_t limit;
    std::size_t rows;
  };
  // A limit of 0 gives no rows, a negative limit gives all 5, and a limit past the count also
  // gives all 5.
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{-1, 5}, Case{100, 5}})
    EXPECT_EQ(get_app_logs(c.limit)->size(), c.rows) << c.limit;
  auto newest = get_app_logs(1);
  ASSERT_TRUE(newest && newest->size() == 1);
  // Ids start at 1, so the fifth log is id 5. Its timestamp is copied from the row because it is
  // checked only for its form.
  EXPECT_EQ(newest->front(),
            (AppLog{5, newest->front().timestamp, "download", "info", "message 4"}));
  EXPECT_TRUE(is_timestamp(newest->front().timestamp)) << newest->front().timestamp;

  // The history row added before clearing shows that clear_app_logs leaves sync_history alone. The
  // next log gets id 6, so cleared ids are not reused.
  ASSERT_TRUE(insert_sync_history(db(), "success", 1, std::nullopt));
  EXPECT_TRUE(clear_app_logs());
  EXPECT_EQ(get_app_logs(100), std::vector<AppLog>{});
  EXPECT_EQ(get_sync_history()->size(), 1u);
  ASSERT_TRUE(insert_app_log(db(), "sync", "success", "again"));
  EXPECT_EQ(get_app_logs(100)->front().id, 6);
}

TEST_F(HistoryAndLog, AStoredValueOfTheWrongTypeFailsTheWholeList) {
  ASSERT_TRUE(insert_app_log(db(), "auth", "error", "x"));
  ASSERT_TRUE(insert_app_log(db(), "auth", "error", "y"));
  // A blob in the message column (index 4) of one row fails the whole list, even though the other
  // row is fine.
  sql("UPDATE app_logs SET message = X'01' WHERE id = 1");
  EXPECT_EQ(error_of(get_app_logs(10)), "Invalid column type Blob at index: 4, name: message");
  ASSERT_TRUE(insert_sync_history(db(), "success", 1, std::nullopt));
  // 4294967296 does not fit a 32-bit integer, so reading records_found (index 3) fails.
  sql("UPDATE sync_history SET records_found = 4294967296");
  EXPECT_EQ(error_of(get_sync_history()), "Integer 4294967296 out of range at index 3");
}

using Statistics = Store;

// Only the id, the status and the file size vary; the other fields are fixed.
Recording with_status(std::string id, std::string_view status, std::int64_t size) {
  return Recording{id,  "1",          "m", "h", "t", 1, size, "MP4", std::string(status),
                   0.0, std::nullopt, "u"};
}

TEST_F(Statistics, EmptyCatalogueAndHistory) {
  // With no rows every count is zero and there is no last sync time.
  EXPECT_EQ(get_dashboard_stats(), (DashboardStats{0, 0, 0, 0, 0, std::nullopt}));
}

TEST_F(Statistics, CountEachStatusAndSumTheCompletedSizes) {
  using namespace status_word;
  // The expected figures: 6 counts every row, 2 the completed ones, and 123 = 100 + 23 sums only
  // completed sizes, so the 1000-byte rows of other statuses add nothing.
  ASSERT_TRUE(insert_recordings(
      db(), std::vector{with_status("1", completed, 100), with_status("2", completed, 23),
                        with_status("3", pending, 1000), with_status("4", failed, 1000),
                        with_status("5", downloading, 1000), with_status("6", paused, 1000)}));
  ASSERT_TRUE(insert_sync_history(db(), "success", 6, std::nullopt));
  const auto success_time = get_sync_history()->front().sync_time;
  // The later failed sync does not replace the time, which stays that of the success row.
  ASSERT_TRUE(insert_sync_history(db(), "failed", 0, "Token refresh failed: x"));
  EXPECT_EQ(get_dashboard_stats(), (DashboardStats{6, 2, 1, 1, 123, success_time}));
}

TEST_F(Statistics, AFailingQueryGivesZeroAndTheOthersStillRun) {
  ASSERT_TRUE(insert_sync_history(db(), "success", 1, std::nullopt));
  const auto success_time = get_sync_history()->front().sync_time;
  // With the table gone every recording figure falls back to 0, while the history query still
  // gives the success time.
  sql("DROP TABLE recordings");
  EXPECT_EQ(get_dashboard_stats(), (DashboardStats{0, 0, 0, 0, 0, success_time}));
}

}  // namespace
}  // namespace harvio::db
