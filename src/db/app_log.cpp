#include "db/app_log.hpp"

#include "db/statement.hpp"
#include "support/time.hpp"

namespace harvio::db {

namespace {

Result<AppLog> read_log_row(const Statement& row) {
  AppLog log;
  RowReader read(row);
  read.int32(log.id).text(log.timestamp).text(log.category).text(log.level).text(log.message);
  if (!read.status())
    return fail(read.status().error());
  return log;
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
  return query_all(*db,
                   "SELECT id, timestamp, category, level, message FROM app_logs "
                   "ORDER BY id DESC LIMIT ?",
                   read_log_row, limit);
}

Status clear_app_logs() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return execute(*db, "DELETE FROM app_logs");
}

}  // namespace harvio::db
