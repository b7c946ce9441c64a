#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "db/records.hpp"
#include "db/statement.hpp"
#include "support/result.hpp"

namespace harvio::db {

// Maps the current row of a statement that selects `recording_columns`.
Result<Recording> read_recording(const Statement& row);

// One INSERT OR IGNORE per record, in transactions of up to 2,000 rows that
// this call commits (savepoints, when the caller has a transaction of its
// own): an id already stored keeps its row unchanged. The first failure stops
// the loop and is the answer; the rows before it are committed all the same.
// When SQLite itself rolled a transaction back (a full disk, an I/O error),
// the rows of that group are not stored, and the next listing inserts them.
Status insert_recordings(Connection& db, std::span<const Recording> recordings);

// Sets status and progress; a local path of none keeps the stored path.
// An id without a row changes nothing and succeeds.
Status update_download_status(Connection& db, std::string_view id, std::string_view status,
                              double progress, const std::optional<std::string>& local_path);

// Row loaders; "Query returned no rows" for an unknown id.
Result<Recording> load_recording(Connection& db, std::string_view id);
Result<std::string> load_download_status(Connection& db, std::string_view id);
Result<std::string> load_meeting_name(Connection& db, std::string_view id);

// The whole catalogue, latest start time first.
Result<std::vector<Recording>> load_recordings(Connection& db);

// Command body: the JSON text of the whole catalogue, latest start time
// first, an array of record_json forms written straight from the query's
// rows. A row that its typed reader refuses fails the whole answer.
Result<std::string> get_recordings();

}  // namespace harvio::db
