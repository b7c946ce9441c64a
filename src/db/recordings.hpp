#pragma once

#include <array>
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

// The only values of `download_status`.
namespace status_word {
inline constexpr std::string_view pending = "pending";
inline constexpr std::string_view downloading = "downloading";
inline constexpr std::string_view paused = "paused";
inline constexpr std::string_view completed = "completed";
inline constexpr std::string_view failed = "failed";
}  // namespace status_word

// The twelve columns in field order, for statements that read or write
// whole rows: "SELECT " + column_list(recording_columns) + " FROM ...".
inline constexpr std::array recording_columns{
    column<&Recording::id>("id"),
    column<&Recording::meeting_id>("meeting_id"),
    column<&Recording::meeting_name>("meeting_name"),
    column<&Recording::host>("host"),
    column<&Recording::start_time>("start_time"),
    column<&Recording::duration>("duration"),
    column<&Recording::file_size>("file_size"),
    column<&Recording::recording_type>("recording_type"),
    column<&Recording::download_status>("download_status"),
    column<&Recording::download_progress>("download_progress"),
    column<&Recording::local_path>("local_path"),
    column<&Recording::download_url>("download_url"),
};

// Maps the current row of a statement that selects `recording_columns`.
Result<Recording> read_recording(const Statement& row);

// The JSON form of a recording: an object with the column names of
// `recording_columns` as keys, in that order, an absent local path as null;
// compact, as json::write writes it.
std::string recording_json(const Recording& recording);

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
// first, an array of recording_json forms written straight from the query's
// rows. A row that its typed reader refuses fails the whole answer.
Result<std::string> get_recordings();

}  // namespace harvio::db
