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

// One INSERT OR IGNORE per record, each committing by itself: an id already
// stored keeps its row unchanged. The first failure stops the loop; rows
// before it stay inserted.
Status insert_recordings(Connection& db, std::span<const Recording> recordings);

// Sets status and progress; a local path of none keeps the stored path.
// An id without a row changes nothing and succeeds.
Status update_download_status(Connection& db, std::string_view id, std::string_view status,
                              double progress, const std::optional<std::string>& local_path);

// Row loaders; "Query returned no rows" for an unknown id.
Result<Recording> load_recording(Connection& db, std::string_view id);
Result<std::string> load_download_status(Connection& db, std::string_view id);
Result<std::string> load_meeting_name(Connection& db, std::string_view id);

// Command body: the whole catalogue, latest start time first.
Result<std::vector<Recording>> get_recordings();

}  // namespace harvio::db
