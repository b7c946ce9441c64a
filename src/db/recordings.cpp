#include "db/recordings.hpp"

#include <string>

namespace harvio::db {

namespace {

std::string select_recordings(std::string_view rest) {
  return "SELECT " + column_list(recording_columns) + " FROM recordings " + std::string(rest);
}

Result<std::string> first_text(const Statement& row) {
  return row.text(0);
}

}  // namespace

Result<Recording> read_recording(const Statement& row) {
  return read_row(row, recording_columns);
}

Status insert_recordings(Connection& db, std::span<const Recording> recordings) {
  static const std::string sql = "INSERT OR IGNORE INTO recordings (" +
                                 column_list(recording_columns) + ") VALUES (" +
                                 placeholder_list(recording_columns) + ")";
  // No transaction: each row commits by itself, so a failure keeps the rows
  // before it.
  for (const Recording& r : recordings) {
    if (auto inserted = execute_row(db, sql, recording_columns, r); !inserted)
      return inserted;
  }
  return {};
}

Status update_download_status(Connection& db, std::string_view id, std::string_view status,
                              double progress, const std::optional<std::string>& local_path) {
  return execute(db,
                 "UPDATE recordings SET download_status = ?, download_progress = ?, "
                 "local_path = COALESCE(?, local_path) WHERE id = ?",
                 status, progress, local_path, id);
}

Result<Recording> load_recording(Connection& db, std::string_view id) {
  return query_one(db, select_recordings("WHERE id = ?"), read_recording, id);
}

Result<std::string> load_download_status(Connection& db, std::string_view id) {
  return query_one(db, "SELECT download_status FROM recordings WHERE id = ?", first_text, id);
}

Result<std::string> load_meeting_name(Connection& db, std::string_view id) {
  return query_one(db, "SELECT meeting_name FROM recordings WHERE id = ?", first_text, id);
}

Result<std::vector<Recording>> get_recordings() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return query_all(*db, select_recordings("ORDER BY start_time DESC"), read_recording);
}

}  // namespace harvio::db
