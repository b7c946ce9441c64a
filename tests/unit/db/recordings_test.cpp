#include "db/recordings.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace harvio::db {
namespace {

using Catalogue = Store;

Recording listed(std::string id, std::string start_time, std::string name = "Standup") {
  return Recording{
      id,   "987", std::move(name), "host@x", std::move(start_time), 45,
      1024, "MP4", "pending",       0.0,      std::nullopt,          "https://dl/" + id};
}

std::vector<Recording> all(Connection& db) {
  auto rows =
      query_all(db, "SELECT " + column_list(recording_columns) + " FROM recordings ORDER BY id",
                read_recording);
  EXPECT_TRUE(rows) << rows.error();
  return rows.value_or(std::vector<Recording>{});
}

TEST_F(Catalogue, InsertingAListingAgainChangesNothing) {
  const std::vector<Recording> listing = {listed("a", "2025-01-01T10:00:00Z"),
                                          listed("b", "2025-01-02T10:00:00Z")};
  ASSERT_TRUE(insert_recordings(db(), listing));
  ASSERT_TRUE(update_download_status(db(), "a", status_word::completed, 100.0, "/d/a.mp4"));
  const auto before = all(db());

  auto renamed = listing;
  renamed[0].meeting_name = "Renamed";
  renamed[1].file_size = 9;
  ASSERT_TRUE(insert_recordings(db(), renamed));
  ASSERT_TRUE(insert_recordings(db(), {}));
  EXPECT_EQ(all(db()), before);
  EXPECT_EQ(before[0].meeting_name, "Standup");
  EXPECT_EQ(before[0].local_path, "/d/a.mp4");
}

TEST_F(Catalogue, AFailingRowKeepsTheRowsBeforeIt) {
  sql("CREATE TRIGGER refuse BEFORE INSERT ON recordings WHEN NEW.id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::vector<Recording> listing = {listed("a", "t1"), listed("bad", "t2"),
                                          listed("c", "t3")};
  EXPECT_EQ(error_of(insert_recordings(db(), listing)), "refused");
  const auto rows = all(db());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "a");
}

TEST_F(Catalogue, AStatusUpdateKeepsTheLocalPathUnlessGivenOne) {
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t")}));
  ASSERT_TRUE(update_download_status(db(), "a", status_word::completed, 100.0, "/d/a.mp4"));
  for (const auto status : {status_word::pending, status_word::paused, status_word::failed}) {
    ASSERT_TRUE(update_download_status(db(), "a", status, 12.5, std::nullopt));
    auto row = load_recording(db(), "a");
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(row->download_status, status);
    EXPECT_EQ(row->download_progress, 12.5);
    EXPECT_EQ(row->local_path, "/d/a.mp4");
  }
  ASSERT_TRUE(update_download_status(db(), "a", status_word::completed, 100.0, "/e/a.mp4"));
  EXPECT_EQ(load_recording(db(), "a")->local_path, "/e/a.mp4");
  EXPECT_TRUE(update_download_status(db(), "nobody", status_word::failed, 0.0, std::nullopt));
  EXPECT_EQ(all(db()).size(), 1u);
}

TEST_F(Catalogue, LoadersAnswerTheRowOrNoRows) {
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t", "Weekly")}));
  EXPECT_EQ(load_recording(db(), "a"), listed("a", "t", "Weekly"));
  EXPECT_EQ(load_download_status(db(), "a"), "pending");
  EXPECT_EQ(load_meeting_name(db(), "a"), "Weekly");
  EXPECT_EQ(error_of(load_recording(db(), "x")), "Query returned no rows");
  EXPECT_EQ(error_of(load_download_status(db(), "x")), "Query returned no rows");
  EXPECT_EQ(error_of(load_meeting_name(db(), "x")), "Query returned no rows");
}

TEST_F(Catalogue, GetRecordingsAnswersLatestStartFirst) {
  EXPECT_EQ(get_recordings(), std::vector<Recording>{});
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("morning", "2025-03-08T08:00:00Z"),
                                                  listed("evening", "2025-03-07T21:00:00Z"),
                                                  listed("later", "2025-03-09T00:00:00Z")}));
  auto rows = get_recordings();
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> ids;
  for (const auto& r : *rows)
    ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"later", "morning", "evening"}));
}

TEST_F(Catalogue, RowsAreReadStrictlyByType) {
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t")}));
  sql("UPDATE recordings SET download_progress = 50");
  EXPECT_EQ(load_recording(db(), "a")->download_progress, 50.0);
  struct Case {
    std::string change;
    std::string error;
  };
  const Case cases[] = {
      {"duration = 2147483648", "Integer 2147483648 out of range at index 5"},
      {"duration = 1.5", "Invalid column type Real at index: 5, name: duration"},
      {"file_size = 'big'", "Invalid column type Text at index: 6, name: file_size"},
      {"download_progress = 'half'",
       "Invalid column type Text at index: 9, name: download_progress"},
      {"local_path = X'00'", "Invalid column type Blob at index: 10, name: local_path"},
      {"host = CAST(X'C0AF' AS TEXT)",
       "Conversion error from type Text at index: 3, invalid utf-8 sequence of 1 bytes from index "
       "0"},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM recordings");
    ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t"), listed("b", "u")}));
    sql("UPDATE recordings SET " + c.change + " WHERE id = 'a'");
    EXPECT_EQ(error_of(load_recording(db(), "a")), c.error) << c.change;
    EXPECT_EQ(error_of(get_recordings()), c.error) << c.change;
  }
}

}  // namespace
}  // namespace harvio::db
