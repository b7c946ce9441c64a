/*
 * Reads, appends and clears rows of app_logs; the command bodies open their own connection, while
 * insert_app_log writes through the caller's.
 */
#include "db/app_log.hpp"

#include "db/statement.hpp"
#include "support/time.hpp"

namespace harvio::db {

namespace {

Result<AppLog> read_log_row(const Statement& row) {
  return read_row(row, log_columns);
}

}  // namespace

Status insert_app_log(Connection& db, std::string_view category, std::string_view level,
                      std::string_view message) {
  return execute(db,
                 "INSERT INTO app_logs (timestamp, category, level, message) VALUES (?, ?, ?, ?)",
                 now_rfc3339(), category, level, message);
}

Result<std::vector<AppLog>> get_app_logs(std::int32_t limit) {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  // Built once from log_columns, so its column order is the one read_log_row reads; newest rows
  // come first by id.
  static const std::string select =
      "SELECT " + column_list(log_columns) + " FROM app_logs ORDER BY id DESC LIMIT ?";
  // The limit is bound as the LIMIT parameter.
  return query_all(*db, select, read_log_row, limit);
}

Status clear_app_logs() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return execute(*db, "DELETE FROM app_logs");
}

}  // namespace harvio::db
