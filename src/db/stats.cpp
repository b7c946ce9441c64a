/*
 * Gathers dashboard figures from the recordings and sync_history tables with one query per figure.
 * value_or reduces each figure to a default, so no query's failure stops the rest.
 */
#include "db/stats.hpp"

#include "db/statement.hpp"

namespace harvio::db {

namespace {

// A count above the 32-bit range fails int32 and so reads as 0, the same as a failed query.
std::int32_t count_with_status(Connection& db, std::string_view status) {
  return query_one(
             db, "SELECT COUNT(*) FROM recordings WHERE download_status = ?",
             [](const Statement& row) { return row.int32(0); }, status)
      .value_or(0);
}

}  // namespace

DashboardStats compute_dashboard_stats(Connection& db) {
  DashboardStats stats;
  stats.total_recordings =
      query_one(db, "SELECT COUNT(*) FROM recordings", [](const Statement& row) {
        return row.int32(0);
      }).value_or(0);
  stats.downloaded_files = count_with_status(db, status_word::completed);
  stats.pending_downloads = count_with_status(db, status_word::pending);
  stats.failed_downloads = count_with_status(db, status_word::failed);
  // SUM over no row is NULL, which reads as 0 here.
  stats.storage_used =
      query_one(
          db, "SELECT SUM(file_size) FROM recordings WHERE download_status = ?",
          [](const Statement& row) { return row.int64(0); }, status_word::completed)
          .value_or(0);
  // The highest id is taken as the latest success. With no successful sync, or a sync_time that is
  // not text, last_sync_time keeps its default.
  auto last = query_one(
      db, "SELECT sync_time FROM sync_history WHERE status = ? ORDER BY id DESC LIMIT 1",
      [](const Statement& row) { return row.text(0); }, sync_status_word::success);
  if (last)
    stats.last_sync_time = std::move(*last);
  return stats;
}

Result<DashboardStats> get_dashboard_stats() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return compute_dashboard_stats(*db);
}

}  // namespace harvio::db
