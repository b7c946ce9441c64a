/*
 * Tests the recordings catalogue. insert_recordings leaves existing rows as they are, commits in
 * batches and keeps the rows before a failing one; status updates keep or replace the local path;
 * the loaders give rows latest start first or fail on a missing id. get_recordings must give the
 * same bytes json::write gives for a tree of the records, and rows are read with strict types.
 * CommitCounter counts commits through SQLite's commit hook. committed_ids reads through a second
 * connection, so it sees only committed rows.
 */
#include "db/recordings.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include "store_fixture.hpp"

namespace harvio::db {
namespace {

using Catalogue = Store;

// A pending recording whose id, start time and name vary; the download URL is built from the id.
Recording listed(std::string id, std::string start_time, std::string name = "Standup") {
  return Recording{
      id,   "987", std::move(name), "host@x", std::move(start_time), 45,
      1024, "MP4", "pending",       0.0,      std::nullopt,          "https://dl/" + id};
}

// Reads every row ordered by id, independent of the loaders' own order. A failed query records a
// test failure and gives an empty list.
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
  // "a" is marked completed before the second insert, so any reset of its status or path would
  // show.
  ASSERT_TRUE(update_download_status(db(), "a", status_word::completed, 100.0, "/d/a.mp4"));
  const auto before = all(db());

  auto renamed = listing;
  renamed[0].meeting_name = "Renamed";
  renamed[1].file_size = 9;
  // The same ids come with changed fields, yet every row stays as first stored, so an existing id
  // is skipped rather than replaced. An empty listing also changes nothing.
  ASSERT_TRUE(insert_recordings(db(), renamed));
  ASSERT_TRUE(insert_recordings(db(), {}));
  EXPECT_EQ(all(db()), before);
  EXPECT_EQ(before[0].meeting_name, "Standup");
  EXPECT_EQ(before[0].local_path, "/d/a.mp4");
}

// Counts the commits of a connection for as long as it lives.
class CommitCounter {
 public:
  explicit CommitCounter(Connection& db) : db_(db) {
    // Hooks the connection's raw handle with commits_ as the user pointer, so count increments it
    // on each commit. SQLite keeps one commit hook per connection, so a second counter on the same
    // connection would replace this one.
    sqlite3_commit_hook(db_.handle(), &count, &commits_);
  }
  // Removes the hook so later commits no longer touch commits_, which goes away with this object.
  ~CommitCounter() { sqlite3_commit_hook(db_.handle(), nullptr, nullptr); }
  int commits() const { return commits_; }

 private:
  static int count(void* commits) {
    ++*static_cast<int*>(commits);
    // A nonzero return would turn the commit into a rollback.
    return 0;  // let the commit go ahead
  }
  Connection& db_;
  int commits_ = 0;
};

// A fresh connection to the same file sees only committed rows, never those still pending in
// db()'s transaction.
std::vector<std::string> committed_ids() {
  auto other = open_db();
  EXPECT_TRUE(other) << other.error();
  std::vector<std::string> ids;
  for (const auto& r : all(*other))
    ids.push_back(r.id);
  return ids;
}

// Ids are zero-padded to five digits (r00000, r00001, …), so ordering by id keeps insertion order.
std::vector<Recording> listing_of(int rows) {
  std::vector<Recording> listing;
  for (int i = 0; i < rows; ++i)
    listing.push_back(listed(fmt::format("r{:05}", i), "t"));
  return listing;
}

TEST_F(Catalogue, AListingCommitsOncePerTwoThousandRows) {
  // 3 rows and 2000 rows each commit once; 4001 rows commit three times, in batches of 2000, 2000
  // and 1.
  for (const auto& [rows, commits] : {std::pair{3, 1}, {2000, 1}, {4001, 3}}) {
    sql("DELETE FROM recordings");
    const CommitCounter counter(db());
    ASSERT_TRUE(insert_recordings(db(), listing_of(rows)));
    EXPECT_EQ(counter.commits(), commits) << rows;
    EXPECT_FALSE(db().in_transaction());
    EXPECT_EQ(committed_ids().size(), static_cast<std::size_t>(rows));
  }
}

// A failing row ends the call with its own text; the rows before it are
// committed, in the one commit of the call, and no transaction stays open.
// When SQLite rolls the whole transaction back itself (as on a full disk),
// nothing of the call is stored and the same listing inserts it next time.
TEST_F(Catalogue, AFailingRowKeepsTheRowsBeforeIt) {
  struct Case {
    std::string raise;
    std::vector<std::string> kept;
    int commits;
  };
  // ABORT and FAIL undo only the failing statement, so "a" and "b" are committed in the call's
  // single commit. ROLLBACK undoes the whole transaction, leaving nothing and no commit. "c",
  // after the bad row, is never inserted.
  const Case cases[] = {
      {"RAISE(ABORT, 'refused')", {"a", "b"}, 1},
      {"RAISE(FAIL, 'refused')", {"a", "b"}, 1},
      {"RAISE(ROLLBACK, 'refused')", {}, 0},
  };
  const std::vector<Recording> listing = {listed("a", "t1"), listed("b", "t2"), listed("bad", "t3"),
                                          listed("c", "t4")};
  for (const Case& c : cases) {
    sql("DELETE FROM recordings");
    // The trigger refuses only the row with id "bad", and its message "refused" becomes the call's
    // error text.
    sql("CREATE TRIGGER refuse BEFORE INSERT ON recordings WHEN NEW.id = 'bad' BEGIN SELECT " +
        c.raise + "; END");
    {
      const CommitCounter counter(db());
      EXPECT_EQ(error_of(insert_recordings(db(), listing)), "refused") << c.raise;
      EXPECT_EQ(counter.commits(), c.commits) << c.raise;
    }
    EXPECT_FALSE(db().in_transaction()) << c.raise;
    EXPECT_EQ(committed_ids(), c.kept) << c.raise;
    sql("DROP TRIGGER refuse");
    // With the trigger gone the whole listing goes in; rows already kept are skipped and the rest
    // are added.
    ASSERT_TRUE(insert_recordings(db(), listing));
    EXPECT_EQ(committed_ids(), (std::vector<std::string>{"a", "b", "bad", "c"})) << c.raise;
  }
}

TEST_F(Catalogue, InACallersTransactionTheRowsWaitForItsCommit) {
  // In a transaction the caller opened, insert_recordings neither commits it nor leaves it, so the
  // rows appear only after the caller's COMMIT.
  sql("BEGIN");
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t1"), listed("b", "t2")}));
  EXPECT_TRUE(db().in_transaction());
  EXPECT_EQ(committed_ids(), std::vector<std::string>{});
  sql("COMMIT");
  EXPECT_EQ(committed_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Catalogue, AStatusUpdateKeepsTheLocalPathUnlessGivenOne) {
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t")}));
  ASSERT_TRUE(update_download_status(db(), "a", status_word::completed, 100.0, "/d/a.mp4"));
  for (const auto status : {status_word::pending, status_word::paused, status_word::failed}) {
    // A status update given no path leaves the stored path in place, whatever the status.
    ASSERT_TRUE(update_download_status(db(), "a", status, 12.5, std::nullopt));
    auto row = load_recording(db(), "a");
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(row->download_status, status);
    EXPECT_EQ(row->download_progress, 12.5);
    EXPECT_EQ(row->local_path, "/d/a.mp4");
  }
  ASSERT_TRUE(update_download_status(db(), "a", status_word::completed, 100.0, "/e/a.mp4"));
  EXPECT_EQ(load_recording(db(), "a")->local_path, "/e/a.mp4");
  // An unknown id succeeds without changing or adding any row.
  EXPECT_TRUE(update_download_status(db(), "nobody", status_word::failed, 0.0, std::nullopt));
  EXPECT_EQ(all(db()).size(), 1u);
}

TEST_F(Catalogue, LoadersAnswerTheRowOrNoRows) {
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t", "Weekly")}));
  EXPECT_EQ(load_recording(db(), "a"), listed("a", "t", "Weekly"));
  EXPECT_EQ(load_download_status(db(), "a"), "pending");
  EXPECT_EQ(load_meeting_name(db(), "a"), "Weekly");
  // A missing id gives "Query returned no rows" from each of the three loaders.
  EXPECT_EQ(error_of(load_recording(db(), "x")), "Query returned no rows");
  EXPECT_EQ(error_of(load_download_status(db(), "x")), "Query returned no rows");
  EXPECT_EQ(error_of(load_meeting_name(db(), "x")), "Query returned no rows");
}

TEST_F(Catalogue, RecordingsAreLoadedLatestStartFirst) {
  EXPECT_EQ(load_recordings(db()), std::vector<Recording>{});
  // Start times compare as text, so 03-09 comes first, then 03-08, then 03-07, whatever the
  // insertion order.
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("morning", "2025-03-08T08:00:00Z"),
                                                  listed("evening", "2025-03-07T21:00:00Z"),
                                                  listed("later", "2025-03-09T00:00:00Z")}));
  auto rows = load_recordings(db());
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> ids;
  for (const auto& r : *rows)
    ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"later", "morning", "evening"}));
}

// The answer as it was written before it came straight from the rows: a tree
// of the records, keys in field order, written by json::write.
std::string tree_written(const std::vector<Recording>& rows) {
  // Builds the expected bytes through json::Value, with keys set in column order; a missing local
  // path becomes null.
  json::Value list = json::Value::array();
  for (const Recording& r : rows) {
    json::Value v = json::Value::object();
    v["id"] = r.id;
    v["meeting_id"] = r.meeting_id;
    v["meeting_name"] = r.meeting_name;
    v["host"] = r.host;
    v["start_time"] = r.start_time;
    v["duration"] = r.duration;
    v["file_size"] = r.file_size;
    v["recording_type"] = r.recording_type;
    v["download_status"] = r.download_status;
    v["download_progress"] = r.download_progress;
    v["local_path"] = r.local_path ? json::Value(*r.local_path) : json::Value(nullptr);
    v["download_url"] = r.download_url;
    list.push_back(std::move(v));
  }
  return json::write(list);
}

TEST_F(Catalogue, GetRecordingsWritesTheTreesBytesStraightFromTheRows) {
  EXPECT_EQ(get_recordings(), "[]");
  // Fractions, negative zero, large values, a tiny subnormal and near-integers each test that the
  // direct writer formats the number exactly as json::write does.
  const double progress[] = {0.0,   100.0,  42.5,       1.0 / 3,
                             1e-7,  -0.0,   1e15,       999999999999999.0,
                             1e300, 5e-324, 123456.789, 99.99999999999999};
  std::vector<Recording> rows;
  for (std::size_t i = 0; i < std::size(progress); ++i) {
    // Start days run from 30 down to 19 as i goes 0 to 11, so the latest-first load gives back the
    // vector's own order.
    Recording r = listed(fmt::format("id-{:02}", i), fmt::format("2025-01-{:02}", 30 - i));
    r.download_progress = progress[i];
    rows.push_back(std::move(r));
  }
  // Quotes, a backslash, a slash, short escapes, low control characters and DEL test the string
  // escaping.
  rows[0].meeting_name = "q\"\\/\b\f\n\r\t\x01\x1f\x7f end";
  // Multi-byte characters, a character beyond the basic plane, U+2028 and U+FFFF test non-ASCII
  // output.
  rows[1].meeting_name = "caf\u00e9 \u2014 \U0001F3A5 \u2028 \uFFFF";
  rows[1].local_path = "/home/\u00fc/\"x\".mp4";
  // The largest and smallest 32-bit durations and 64-bit sizes must come back and be written
  // unchanged.
  rows[2].duration = std::numeric_limits<std::int32_t>::max();
  rows[2].file_size = std::numeric_limits<std::int64_t>::max();
  rows[3].duration = std::numeric_limits<std::int32_t>::min();
  rows[3].file_size = std::numeric_limits<std::int64_t>::min();
  rows[4].host = "";
  rows[4].local_path = "";
  ASSERT_TRUE(insert_recordings(db(), rows));
  // Row 5's progress is set by SQL to the integer literal 50, and the expected row is changed to
  // 50.0 to match.
  sql("UPDATE recordings SET download_progress = 50 WHERE id = 'id-05'");
  rows[5].download_progress = 50.0;

  const auto stored = load_recordings(db());
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_EQ(*stored, rows);
  EXPECT_EQ(get_recordings(), tree_written(*stored));
  for (const Recording& r : rows)
    EXPECT_EQ(record_json(r), tree_written({r}).substr(1, tree_written({r}).size() - 2));
}

TEST_F(Catalogue, RowsAreReadStrictlyByType) {
  ASSERT_TRUE(insert_recordings(db(), std::vector{listed("a", "t")}));
  sql("UPDATE recordings SET download_progress = 50");
  // An integer stored in the progress column reads back as 50.0 rather than failing.
  EXPECT_EQ(load_recording(db(), "a")->download_progress, 50.0);
  struct Case {
    std::string change;
    std::string error;
  };
  // Each change breaks one column of row "a", and the error names the stored type and the column
  // index; 2147483648 is one past the largest 32-bit value.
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
    // get_recordings fails as a whole with the same text, even though row "b" is fine.
    EXPECT_EQ(error_of(get_recordings()), c.error) << c.change;
  }
}

}  // namespace
}  // namespace harvio::db
