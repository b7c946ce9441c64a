#include "db/history.hpp"

#include "db/statement.hpp"
#include "support/time.hpp"

namespace harvio::db {

namespace {

Result<SyncHistory> read_history_row(const Statement& row) {
  SyncHistory h;
  RowReader read(row);
  read.int32(h.id)
      .text(h.sync_time)
      .text(h.status)
      .int32(h.records_found)
      .optional_text(h.error_message);
  if (!read.status())
    return fail(read.status().error());
  return h;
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
  return query_all(*db,
                   "SELECT id, sync_time, status, records_found, error_message FROM sync_history "
                   "ORDER BY id DESC LIMIT 50",
                   read_history_row);
}

}  // namespace harvio::db
