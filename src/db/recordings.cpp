#include "db/recordings.hpp"

#include <algorithm>
#include <string>

namespace harvio::db {

namespace {

constexpr std::string_view insert_savepoint = "insert_recordings";

// A listing commits in groups of this many rows: still a commit for many
// rows instead of one for each, while another connection waits at most for
// one group's commit. (One transaction for a whole large listing outgrows
// SQLite's page cache, and from its first spill to its commit it holds the
// file against every reader: seconds for 200,000 rows.)
constexpr std::size_t rows_per_transaction = 2000;

std::string select_recordings(std::string_view rest) {
  return "SELECT " + column_list(recording_columns) + " FROM recordings " + std::string(rest);
}

const std::string& latest_first() {
  static const std::string sql = select_recordings("ORDER BY start_time DESC");
  return sql;
}

Result<std::string> first_text(const Statement& row) {
  return row.text(0);
}

Status insert_each(Statement& insert, std::span<const Recording> recordings) {
  for (const Recording& r : recordings) {
    insert.reset();
    if (auto bound = bind_row(insert, recording_columns, r); !bound)
      return bound;
    if (auto inserted = insert.run(); !inserted)
      return inserted;
  }
  return {};
}

// Ends the savepoint of insert_recordings, keeping what it inserted. A
// transaction that SQLite rolled back itself is over already. Only the
// release of the outermost savepoint commits, and only a commit can fail (a
// reader holding the file past the busy limit, an I/O error): that
// transaction is rolled back, so that none stays open.
Status release_inserts(Connection& db) {
  if (!db.in_transaction())
    return {};
  auto released = execute(db, "RELEASE " + std::string(insert_savepoint));
  if (!released && db.in_transaction())
    (void)execute(db, "ROLLBACK");
  return released;
}

// One group of rows in one transaction: the rows before a failing one are
// committed, and the failure is the answer.
Status insert_group(Connection& db, Statement& insert, std::span<const Recording> group) {
  if (auto begun = execute(db, "SAVEPOINT " + std::string(insert_savepoint)); !begun)
    return begun;
  const Status inserted = insert_each(insert, group);
  const Status released = release_inserts(db);
  return inserted ? released : inserted;
}

}  // namespace

Result<Recording> read_recording(const Statement& row) {
  return read_row(row, recording_columns);
}

Status insert_recordings(Connection& db, std::span<const Recording> recordings) {
  static const std::string sql = "INSERT OR IGNORE INTO recordings (" +
                                 column_list(recording_columns) + ") VALUES (" +
                                 placeholder_list(recording_columns) + ")";
  if (recordings.empty())
    return {};
  auto insert = Statement::prepare(db, sql);
  if (!insert)
    return fail(std::move(insert.error()));
  for (std::size_t first = 0; first < recordings.size(); first += rows_per_transaction) {
    const auto group =
        recordings.subspan(first, std::min(rows_per_transaction, recordings.size() - first));
    if (auto inserted = insert_group(db, *insert, group); !inserted)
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

Result<std::vector<Recording>> load_recordings(Connection& db) {
  return query_all(db, latest_first(), read_recording);
}

Result<std::string> get_recordings() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  auto rows = Statement::prepare(*db, latest_first());
  if (!rows)
    return fail(std::move(rows.error()));
  std::string text = "[";
  while (true) {
    auto has_row = rows->step();
    if (!has_row)
      return fail(std::move(has_row.error()));
    if (!*has_row)
      break;
    if (text.size() > 1)
      text += ',';
    if (auto written = append_row_json(text, recording_columns, *rows); !written)
      return fail(std::move(written.error()));
  }
  text += ']';
  return text;
}

}  // namespace harvio::db
