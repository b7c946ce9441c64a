#include <array>
#include <string_view>

#include "db/connection.hpp"
#include "db/statement.hpp"
#include "platform/folders.hpp"

namespace harvio::db {

namespace {

constexpr std::array<std::string_view, 5> create_tables = {
    "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "client_id TEXT, client_secret TEXT, redirect_uri TEXT NOT NULL, "
    "download_folder TEXT NOT NULL, auto_sync_interval TEXT NOT NULL, "
    "parallel_downloads INTEGER NOT NULL, retry_attempts INTEGER NOT NULL, "
    "file_naming_pattern TEXT NOT NULL, theme TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS zoom_tokens (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "access_token TEXT NOT NULL, refresh_token TEXT NOT NULL, expires_at INTEGER NOT NULL, "
    "scope TEXT)",

    "CREATE TABLE IF NOT EXISTS recordings (id TEXT PRIMARY KEY, meeting_id TEXT NOT NULL, "
    "meeting_name TEXT NOT NULL, host TEXT NOT NULL, start_time TEXT NOT NULL, "
    "duration INTEGER NOT NULL, file_size INTEGER NOT NULL, recording_type TEXT NOT NULL, "
    "download_status TEXT NOT NULL, download_progress REAL NOT NULL, local_path TEXT, "
    "download_url TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS sync_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sync_time TEXT NOT NULL, status TEXT NOT NULL, records_found INTEGER NOT NULL, "
    "error_message TEXT)",

    "CREATE TABLE IF NOT EXISTS app_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "timestamp TEXT NOT NULL, category TEXT NOT NULL, level TEXT NOT NULL, "
    "message TEXT NOT NULL)",
};

// Tried at every start; it fails once the column exists, which is expected.
constexpr std::string_view add_sync_history_limit =
    "ALTER TABLE settings ADD COLUMN sync_history_limit INTEGER DEFAULT 12";

constexpr std::string_view insert_default_settings =
    "INSERT INTO settings (id, client_id, client_secret, redirect_uri, download_folder, "
    "auto_sync_interval, parallel_downloads, retry_attempts, file_naming_pattern, theme, "
    "sync_history_limit) VALUES (1, NULL, NULL, 'http://localhost:57351/oauth/callback', ?, "
    "'1h', 3, 3, '{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}', "
    "'dark', 12)";

bool settings_row_missing(Connection& db) {
  auto count = query_one(db, "SELECT COUNT(*) FROM settings",
                         [](const Statement& row) { return row.int64(0); });
  // A count that cannot be read is taken as no row.
  return !count || *count == 0;
}

}  // namespace

Result<Connection> init_db() {
  auto db = open_db();
  if (!db)
    return db;
  for (const std::string_view create : create_tables) {
    if (auto created = execute(*db, create); !created)
      return fail(std::move(created.error()));
  }
  (void)execute(*db, add_sync_history_limit);
  if (settings_row_missing(*db)) {
    const std::string folder = platform::default_download_folder();
    if (auto inserted = execute(*db, insert_default_settings, folder); !inserted)
      return fail(std::move(inserted.error()));
  }
  return db;
}

}  // namespace harvio::db
