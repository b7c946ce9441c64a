/*
 * Tests the database connection layer: where get_db_path puts the file, what open_db creates, the
 * error texts for a missing data folder, a blocked data folder or a folder at the file's path, and
 * how a connection waits on another's lock. The lock tests open two connections to one file in one
 * process. One connection holds a transaction and commits from another thread while the other
 * times how long its statement waits. Each test makes its own TempDataDir, so the paths resolve
 * inside it.
 */
#include "db/connection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "db/busy_wait.hpp"
#include "db/statement.hpp"
#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::db {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Reads column 0 as an int64, for the COUNT(*) queries.
Result<std::int64_t> first_int(const Statement& row) {
  return row.int64(0);
}

TEST(DbPath, CreatesTheFolderButNotTheFile) {
  test::TempDataDir dir;
  // Asking for the path creates the data folder but leaves the database file uncreated.
  EXPECT_EQ(get_db_path(), dir.db_path());
  EXPECT_TRUE(fs::is_directory(dir.data_folder()));
  EXPECT_FALSE(fs::exists(dir.db_path()));
}

TEST(OpenDb, CreatesAnEmptyFile) {
  test::TempDataDir dir;
  auto db = open_db();
  ASSERT_TRUE(db) << db.error();
  EXPECT_TRUE(fs::exists(dir.db_path()));
  // open_db alone creates no schema: the new file has no tables at all.
  EXPECT_EQ(query_one(*db, "SELECT COUNT(*) FROM sqlite_master", first_int), 0);
}

TEST(OpenDb, AnswersTheTextsOfAMissingOrBlockedFolder) {
  test::TempDataDir dir;
  {
    // With both variables unset no data folder can be found, and init_db fails with the same text
    // as open_db.
    test::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(error_of(open_db()), "Could not locate local app data directory");
    EXPECT_EQ(error_of(init_db()), "Could not locate local app data directory");
  }
  // A regular file where the data folder should be makes creating the folder fail with the OS's
  // "File exists" text.
  test::write_file(dir.data_folder(), "a file");
  EXPECT_EQ(error_of(open_db()), "File exists (os error 17)");
}

TEST(OpenDb, NamesThePathWhenTheFileCannotBeOpened) {
  test::TempDataDir dir;
  // A directory at the database path makes SQLite's open fail, and the error text ends with that
  // path.
  fs::create_directories(dir.db_path());
  EXPECT_EQ(error_of(open_db()), "unable to open database file: " + dir.db_path().string());
}

TEST(OpenDb, RecreatesADeletedFolderWithAnEmptyDatabase) {
  test::TempDataDir dir;
  ASSERT_TRUE(init_db());
  // The tables init_db made were in the deleted file, so the recreated file has no settings table.
  fs::remove_all(dir.data_folder());
  auto db = open_db();
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ(error_of(query_one(*db, "SELECT COUNT(*) FROM settings", first_int)),
            "no such table: settings");
}

TEST(OpenDb, AWriterWaitsForTheLockOfAnother) {
  test::TempDataDir dir;
  auto first = init_db();
  auto second = open_db();
  ASSERT_TRUE(first && second);
  // BEGIN IMMEDIATE takes the write lock at once. The DELETE must then wait for the COMMIT 300 ms
  // later instead of failing, and the 200 ms bound leaves slack for timing.
  ASSERT_TRUE(execute(*first, "BEGIN IMMEDIATE"));
  std::jthread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)execute(*first, "COMMIT");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(execute(*second, "DELETE FROM app_logs"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// The ? is bound to the message passed as execute's extra argument.
constexpr std::string_view add_log =
    "INSERT INTO app_logs (timestamp, category, level, message) VALUES ('t', 'sync', 'info', ?)";
constexpr std::string_view count_logs = "SELECT COUNT(*) FROM app_logs";

// The writer commits, leaves the file free for 60 ms and then holds it for a
// second. A reader that waited for the first commit reads between the two:
// SQLite's own busy timeout, by then sleeping 100 ms at a time, slept through
// the gap and read only after the second commit.
TEST(BusyWait, AReaderGetsInSoonAfterTheCommitItWaitsFor) {
  test::TempDataDir dir;
  auto writer = init_db();
  auto reader = open_db();
  ASSERT_TRUE(writer && reader);
  ASSERT_TRUE(execute(*writer, "BEGIN EXCLUSIVE"));
  ASSERT_TRUE(execute(*writer, add_log, "first"));
  // The latch starts the writer's 440 ms only once the reader is about to query, so the reader is
  // already waiting when the first commit lands.
  std::latch reading(1);
  std::jthread writes([&] {
    reading.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(440));
    EXPECT_TRUE(execute(*writer, "COMMIT"));
    // The reader must get in during this 60 ms gap. If it misses the gap, it reads after the
    // second commit and counts 2 rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(execute(*writer, "BEGIN EXCLUSIVE"));
    EXPECT_TRUE(execute(*writer, add_log, "second"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(execute(*writer, "COMMIT"));
  });
  reading.count_down();
  // value_or(-1) turns a failed query into a mismatch rather than a pass.
  EXPECT_EQ(query_one(*reader, count_logs, first_int).value_or(-1), 1);
}

TEST(BusyWait, ALockHeldPastTheLimitAnswersDatabaseIsLocked) {
  test::TempDataDir dir;
  auto writer = init_db();
  auto reader = open_db();
  ASSERT_TRUE(writer && reader);
  ASSERT_TRUE(execute(*writer, "BEGIN EXCLUSIVE"));
  const auto start = std::chrono::steady_clock::now();
  // With the lock never released, the read gives up with "database is locked", and the elapsed
  // time shows it waited at least busy_limit.
  EXPECT_EQ(error_of(query_one(*reader, count_logs, first_int)), "database is locked");
  EXPECT_GE(std::chrono::steady_clock::now() - start, busy_limit);
  ASSERT_TRUE(execute(*writer, "COMMIT"));
  // After the commit the same reader connection reads normally, finding no rows.
  EXPECT_EQ(query_one(*reader, count_logs, first_int), 0);
}

}  // namespace
}  // namespace harvio::db
