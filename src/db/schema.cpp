#include <span>
#include <string>
#include <string_view>

#include "db/columns.hpp"
#include "db/connection.hpp"
#include "db/records.hpp"
#include "platform/folders.hpp"

namespace harvio::db {

namespace {

// The settings table of the first release held the first nine columns; those
// after them are added to stored files, each with its member's default, by a
// statement tried at every start (it fails once the column exists, which is
// expected). A new setting therefore goes at the end of settings_columns.
constexpr std::size_t first_settings_columns = 9;

// The token row's table; its columns are private to db/tokens.cpp, since
// tokens have no JSON form.
constexpr std::string_view create_zoom_tokens =
    "CREATE TABLE IF NOT EXISTS zoom_tokens (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "access_token TEXT NOT NULL, refresh_token TEXT NOT NULL, expires_at INTEGER NOT NULL, "
    "scope TEXT)";

// "name TYPE" for each column, NOT NULL unless its member is optional.
template <class Record>
std::string column_definitions(std::span<const Column<Record>> columns) {
  std::string list;
  for (const Column<Record>& c : columns) {
    list.append(", ").append(c.name).append(" ").append(c.sql_type);
    if (!c.optional)
      list.append(" NOT NULL");
  }
  return list;
}

template <class Record>
std::string create_table(std::string_view table, std::string_view key,
                         std::span<const Column<Record>> columns) {
  return "CREATE TABLE IF NOT EXISTS " + std::string(table) + " (" + std::string(key) +
         column_definitions(columns) + ")";
}

// The tables whose first column is their key: the key's own definition
// stands in for it.
template <class Record, std::size_t N>
std::string create_keyed_table(std::string_view table, std::string_view key,
                               const std::array<Column<Record>, N>& columns) {
  return create_table<Record>(table, key, std::span(columns).subspan(1));
}

std::vector<std::string> create_tables() {
  return {
      create_table<Settings>("settings", "id INTEGER PRIMARY KEY CHECK (id = 1)",
                             std::span(settings_columns).first(first_settings_columns)),
      std::string(create_zoom_tokens),
      create_keyed_table("recordings", "id TEXT PRIMARY KEY", recording_columns),
      create_keyed_table("sync_history", "id INTEGER PRIMARY KEY AUTOINCREMENT", history_columns),
      create_keyed_table("app_logs", "id INTEGER PRIMARY KEY AUTOINCREMENT", log_columns),
  };
}

// "ALTER TABLE settings ADD COLUMN name TYPE DEFAULT value" for each column
// after the first release's.
std::vector<std::string> add_later_settings_columns() {
  std::vector<std::string> statements;
  for (const Column<Settings>& c : std::span(settings_columns).subspan(first_settings_columns)) {
    std::string sql = "ALTER TABLE settings ADD COLUMN " + std::string(c.name) + " " +
                      std::string(c.sql_type) + " DEFAULT ";
    c.write_sql(sql, Settings{});
    statements.push_back(std::move(sql));
  }
  return statements;
}

bool settings_row_missing(Connection& db) {
  auto count = query_one(db, "SELECT COUNT(*) FROM settings",
                         [](const Statement& row) { return row.int64(0); });
  // A count that cannot be read is taken as no row.
  return !count || *count == 0;
}

// The defaults of Settings, with the platform's downloads folder.
Status insert_default_settings(Connection& db) {
  static const std::string insert = "INSERT INTO settings (id, " + column_list(settings_columns) +
                                    ") VALUES (1, " + placeholder_list(settings_columns) + ")";
  Settings defaults;
  defaults.download_folder = platform::default_download_folder();
  return execute_row(db, insert, settings_columns, defaults);
}

}  // namespace

Result<Connection> init_db() {
  static const std::vector<std::string> creates = create_tables();
  static const std::vector<std::string> alters = add_later_settings_columns();
  auto db = open_db();
  if (!db)
    return db;
  for (const std::string& create : creates) {
    if (auto created = execute(*db, create); !created)
      return fail(std::move(created.error()));
  }
  for (const std::string& alter : alters)
    (void)execute(*db, alter);
  if (settings_row_missing(*db)) {
    if (auto inserted = insert_default_settings(*db); !inserted)
      return fail(std::move(inserted.error()));
  }
  return db;
}

}  // namespace harvio::db
