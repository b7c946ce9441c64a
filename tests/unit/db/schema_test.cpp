#include <gtest/gtest.h>

#include "db/settings.hpp"
#include "store_fixture.hpp"

namespace harvio::db {
namespace {

namespace fs = std::filesystem;

struct TableColumn {
  std::string name;
  std::string type;
  std::int64_t not_null = 0;
  std::int64_t primary_key = 0;
  std::optional<std::string> default_value;
  bool operator==(const TableColumn&) const = default;
};

// notnull is quoted because it is also an SQLite keyword; the array's order fixes both the SELECT
// list and the read order of the fields.
constexpr std::array table_info_columns{
    column<&TableColumn::name>("name"), column<&TableColumn::type>("type"),
    column<&TableColumn::not_null>("\"notnull\""), column<&TableColumn::primary_key>("pk"),
    column<&TableColumn::default_value>("dflt_value")};

// A failed query is recorded as a test failure and gives an empty list, so the comparison that
// follows also fails instead of reading an error.
std::vector<TableColumn> columns_of(Connection& db, const std::string& table) {
  auto columns = query_all(
      db, "SELECT " + column_list(table_info_columns) + " FROM pragma_table_info(?)",
      [](const Statement& row) { return read_row(row, table_info_columns); }, table);
  EXPECT_TRUE(columns) << columns.error();
  return columns.value_or(std::vector<TableColumn>{});
}

using Schema = Store;

// text marks a NOT NULL column, key a primary key that SQLite reports with notnull 0, and nullable
// a plain TEXT column.
TEST_F(Schema, HasTheFiveTablesWithTheirColumns) {
  const auto text = [](std::string n, std::string t = "TEXT") {
    return TableColumn{std::move(n), std::move(t), 1, 0, std::nullopt};
  };
  const auto key = [](std::string n, std::string t) {
    return TableColumn{std::move(n), std::move(t), 0, 1, std::nullopt};
  };
  const auto nullable = [](std::string n) {
    return TableColumn{std::move(n), "TEXT", 0, 0, std::nullopt};
  };
  EXPECT_EQ(columns_of(db(), "settings"),
            (std::vector<TableColumn>{
                key("id", "INTEGER"), nullable("client_id"), nullable("client_secret"),
                text("redirect_uri"), text("download_folder"), text("auto_sync_interval"),
                text("parallel_downloads", "INTEGER"), text("retry_attempts", "INTEGER"),
                text("file_naming_pattern"), text("theme"),
                TableColumn{"sync_history_limit", "INTEGER", 0, 0, "12"}}));
  EXPECT_EQ(
      columns_of(db(), "zoom_tokens"),
      (std::vector<TableColumn>{key("id", "INTEGER"), text("access_token"), text("refresh_token"),
                                text("expires_at", "INTEGER"), nullable("scope")}));
  EXPECT_EQ(columns_of(db(), "recordings"),
            (std::vector<TableColumn>{key("id", "TEXT"), text("meeting_id"), text("meeting_name"),
                                      text("host"), text("start_time"), text("duration", "INTEGER"),
                                      text("file_size", "INTEGER"), text("recording_type"),
                                      text("download_status"), text("download_progress", "REAL"),
                                      nullable("local_path"), text("download_url")}));
  EXPECT_EQ(
      columns_of(db(), "sync_history"),
      (std::vector<TableColumn>{key("id", "INTEGER"), text("sync_time"), text("status"),
                                text("records_found", "INTEGER"), nullable("error_message")}));
  EXPECT_EQ(columns_of(db(), "app_logs"),
            (std::vector<TableColumn>{key("id", "INTEGER"), text("timestamp"), text("category"),
                                      text("level"), text("message")}));
  // Only the primary keys' own indexes, and the two single-row checks.
  EXPECT_EQ(error_of(execute(db(), "INSERT INTO zoom_tokens VALUES (2, 'a', 'r', 0, NULL)")),
            "CHECK constraint failed: id = 1");
  EXPECT_EQ(error_of(execute(db(),
                             "INSERT INTO settings (id, redirect_uri, download_folder, "
                             "auto_sync_interval, parallel_downloads, retry_attempts, "
                             "file_naming_pattern, theme) VALUES (2, 'r', '/dl', '1h', 3, 3, "
                             "'{id}', 'dark')")),
            "CHECK constraint failed: id = 1");
  // sqlite_autoindex_ entries, such as the one behind recordings' TEXT primary key, are left out,
  // so the count must be zero.
  EXPECT_EQ(query_one(db(),
                      "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('index', 'trigger', "
                      "'view') AND name NOT LIKE 'sqlite_autoindex_%'",
                      [](const Statement& row) { return row.int64(0); }),
            0);
}

// Stored files keep their tables' text: the columns, their order, types,
// NOT NULL and the later column's default.
TEST_F(Schema, WritesEachTableAsStoredFilesHoldIt) {
  // Gives "" when no table has that name, which then fails the comparison.
  const auto stored_sql = [&](const std::string& table) {
    return query_one(
               db(), "SELECT sql FROM sqlite_master WHERE name = ?",
               [](const Statement& row) { return row.text(0); }, table)
        .value_or("");
  };
  EXPECT_EQ(stored_sql("settings"),
            "CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
            "client_id TEXT, client_secret TEXT, redirect_uri TEXT NOT NULL, "
            "download_folder TEXT NOT NULL, auto_sync_interval TEXT NOT NULL, "
            "parallel_downloads INTEGER NOT NULL, retry_attempts INTEGER NOT NULL, "
            "file_naming_pattern TEXT NOT NULL, theme TEXT NOT NULL, "
            "sync_history_limit INTEGER DEFAULT 12)");
  EXPECT_EQ(stored_sql("recordings"),
            "CREATE TABLE recordings (id TEXT PRIMARY KEY, meeting_id TEXT NOT NULL, "
            "meeting_name TEXT NOT NULL, host TEXT NOT NULL, start_time TEXT NOT NULL, "
            "duration INTEGER NOT NULL, file_size INTEGER NOT NULL, recording_type TEXT NOT NULL, "
            "download_status TEXT NOT NULL, download_progress REAL NOT NULL, local_path TEXT, "
            "download_url TEXT NOT NULL)");
  // AUTOINCREMENT appears only on sync_history and app_logs; the next test depends on it.
  EXPECT_EQ(stored_sql("sync_history"),
            "CREATE TABLE sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "sync_time TEXT NOT NULL, status TEXT NOT NULL, records_found INTEGER NOT NULL, "
            "error_message TEXT)");
  EXPECT_EQ(stored_sql("app_logs"),
            "CREATE TABLE app_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "timestamp TEXT NOT NULL, category TEXT NOT NULL, level TEXT NOT NULL, "
            "message TEXT NOT NULL)");
}

// Two inserts hand out ids 1 and 2, the DELETE empties the table, and AUTOINCREMENT must still
// give the next row id 3, not 1.
TEST_F(Schema, HistoryAndLogIdsAreNeverGivenOutAgain) {
  const std::string inserts[] = {
      "INSERT INTO sync_history (sync_time, status, records_found) VALUES ('t', 'success', 1)",
      "INSERT INTO app_logs (timestamp, category, level, message) VALUES ('t', 'sync', 'info', "
      "'m')"};
  for (const std::string& insert : inserts) {
    // "INSERT INTO " is 12 characters long, so this takes the text from there to the next space,
    // e.g. "sync_history" or "app_logs".
    const std::string table = insert.substr(12, insert.find(' ', 12) - 12);
    sql(insert);
    sql(insert);
    sql("DELETE FROM " + table);
    sql(insert);
    EXPECT_EQ(query_one(db(), "SELECT id FROM " + table,
                        [](const Statement& row) { return row.int64(0); }),
              3)
        << table;
  }
}

TEST_F(Schema, WritesTheDefaultRowWithTheDownloadsFolder) {
  // The download folder is derived from the fixture's home directory, so this default depends on
  // dir_.
  const Settings expected{
      std::nullopt,
      std::nullopt,
      "http://localhost:57351/oauth/callback",
      (dir_.home() / "Downloads").string(),
      "1h",
      3,
      3,
      "{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}",
      "dark",
      12};
  EXPECT_EQ(get_settings(), expected);
  // These two checks tie the expected literals to the exported constants, so changing a constant
  // changes the default row too.
  EXPECT_EQ(expected.redirect_uri, default_redirect_uri);
  EXPECT_EQ(expected.file_naming_pattern, default_file_naming_pattern);
}

TEST_F(Schema, LaterStartsKeepTheSavedSettings) {
  auto saved = get_settings();
  ASSERT_TRUE(saved);
  saved->theme = "light";
  saved->client_id = "cid";
  ASSERT_TRUE(save_settings(*saved));
  // Closing the connection and running init_db twice shows that later starts leave a saved row
  // untouched.
  db_.reset();
  ASSERT_TRUE(init_db());
  ASSERT_TRUE(init_db());
  EXPECT_EQ(get_settings(), saved);
}

TEST_F(Schema, ADeletedSettingsRowIsWrittenAgainAtTheNextStart) {
  // Without a row, get_settings fails with the driver's no-rows text.
  sql("DELETE FROM settings");
  EXPECT_EQ(error_of(get_settings()), "Query returned no rows");
  dir_.set_download_dir("/srv/elsewhere");
  // init_db writes a new default row, taking the download folder that is current at that moment,
  // not the one from the first start.
  ASSERT_TRUE(init_db());
  auto settings = get_settings();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->download_folder, "/srv/elsewhere");
}

TEST(SchemaMigration, AddsTheHistoryLimitToAnOlderDatabase) {
  test::TempDataDir dir;
  {
    auto db = open_db();
    ASSERT_TRUE(db);
    // This is the settings table without sync_history_limit, with a row already filled in.
    ASSERT_TRUE(execute(*db,
                        "CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
                        "client_id TEXT, client_secret TEXT, redirect_uri TEXT NOT NULL, "
                        "download_folder TEXT NOT NULL, auto_sync_interval TEXT NOT NULL, "
                        "parallel_downloads INTEGER NOT NULL, retry_attempts INTEGER NOT NULL, "
                        "file_naming_pattern TEXT NOT NULL, theme TEXT NOT NULL)"));
    ASSERT_TRUE(execute(*db,
                        "INSERT INTO settings VALUES (1, 'old', NULL, 'r', '/dl', '1d', 5, 1, "
                        "'{id}', 'light')"));
  }
  // init_db must add the missing column and keep the old row, which then reads its default of 12.
  ASSERT_TRUE(init_db());
  auto settings = get_settings();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->client_id, "old");
  EXPECT_EQ(settings->parallel_downloads, 5);
  EXPECT_EQ(settings->sync_history_limit, 12);
}

TEST(SchemaMigration, DoesNotRepairASettingsTableWithOtherColumns) {
  test::TempDataDir dir;
  {
    auto db = open_db();
    ASSERT_TRUE(db);
    // The table has neither the expected columns nor the single-row check.
    ASSERT_TRUE(execute(*db, "CREATE TABLE settings (id INTEGER PRIMARY KEY, name TEXT)"));
  }
  // init_db does not rebuild the table; writing the default row fails on the first expected
  // column, and later reads fail the same way.
  EXPECT_EQ(error_of(init_db()), "table settings has no column named client_id");
  EXPECT_EQ(error_of(get_settings()), "no such column: client_id");
}

TEST(SchemaMigration, LeavesAFileThatIsNotADatabaseAsItWas) {
  test::TempDataDir dir;
  fs::create_directories(dir.data_folder());
  // 4096 bytes of 'j' are not an SQLite file.
  const std::string junk(4096, 'j');
  test::write_file(dir.db_path(), junk);
  EXPECT_EQ(error_of(init_db()), "file is not a database");
  EXPECT_EQ(error_of(get_settings()), "file is not a database");
  // Neither call may rewrite or replace the file; its bytes are still the junk.
  EXPECT_EQ(test::read_file(dir.db_path()), junk);
}

}  // namespace
}  // namespace harvio::db
