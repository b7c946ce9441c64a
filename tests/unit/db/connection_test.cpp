#include "db/connection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db/statement.hpp"
#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::db {
namespace {

namespace fs = std::filesystem;
using test::error_of;

Result<std::int64_t> first_int(const Statement& row) {
  return row.int64(0);
}

TEST(DbPath, CreatesTheFolderButNotTheFile) {
  test::TempDataDir dir;
  EXPECT_EQ(get_db_path(), dir.db_path());
  EXPECT_TRUE(fs::is_directory(dir.data_folder()));
  EXPECT_FALSE(fs::exists(dir.db_path()));
}

TEST(OpenDb, CreatesAnEmptyFileAndWaitsUpTo5000ms) {
  test::TempDataDir dir;
  auto db = open_db();
  ASSERT_TRUE(db) << db.error();
  EXPECT_TRUE(fs::exists(dir.db_path()));
  EXPECT_EQ(query_one(*db, "PRAGMA busy_timeout", first_int), 5000);
  EXPECT_EQ(query_one(*db, "SELECT COUNT(*) FROM sqlite_master", first_int), 0);
}

TEST(OpenDb, AnswersTheTextsOfAMissingOrBlockedFolder) {
  test::TempDataDir dir;
  {
    test::ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(error_of(open_db()), "Could not locate local app data directory");
    EXPECT_EQ(error_of(init_db()), "Could not locate local app data directory");
  }
  test::write_file(dir.data_folder(), "a file");
  EXPECT_EQ(error_of(open_db()), "File exists (os error 17)");
}

TEST(OpenDb, NamesThePathWhenTheFileCannotBeOpened) {
  test::TempDataDir dir;
  fs::create_directories(dir.db_path());
  EXPECT_EQ(error_of(open_db()), "unable to open database file: " + dir.db_path().string());
}

TEST(OpenDb, RecreatesADeletedFolderWithAnEmptyDatabase) {
  test::TempDataDir dir;
  ASSERT_TRUE(init_db());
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
  ASSERT_TRUE(execute(*first, "BEGIN IMMEDIATE"));
  std::jthread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)execute(*first, "COMMIT");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(execute(*second, "DELETE FROM app_logs"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace harvio::db
