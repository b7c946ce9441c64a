/*
 * Writes and reads the sync_history table. insert_sync_history works on the caller's connection
 * and stamps each row with now_rfc3339. get_sync_history opens its own connection and maps each
 * row through history_columns.
 */
#include "db/history.hpp"

#include "db/statement.hpp"
#include "support/time.hpp"

namespace harvio::db {

namespace {

Result<SyncHistory> read_history_row(const Statement& row) {
  return read_row(row, history_columns);
}

}  // namespace

Status insert_sync_history(Connection& db, std::string_view status, std::int32_t records_found,
                           const std::optional<std::string>& error_message) {
  return execute(db,
                 "INSERT INTO sync_history (sync_time, status, records_found, error_message) "
                 "VALUES (?, ?, ?, ?)",
                 now_rfc3339(), status, records_found, error_message);
}

Result<std::vector<SyncHistory>> get_sync_history() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  // Built once on the first call, since the column list never changes.
  static const std::string select =
      "SELECT " + column_list(history_columns) + " FROM sync_history ORDER BY id DESC LIMIT 50";
  return query_all(*db, select, read_history_row);
}

}  // namespace harvio::db
