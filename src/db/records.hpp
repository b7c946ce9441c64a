#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/columns.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

// Each record beside its one table of columns, which drives its statements,
// its JSON form and, for the settings, the stored defaults. A new field is a
// member here and its line in the table.
namespace harvio::db {

inline constexpr std::string_view default_redirect_uri = "http://localhost:57351/oauth/callback";
inline constexpr std::string_view default_file_naming_pattern =
    "{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}";

// The user's whole configuration: the single row of table `settings`.
// `client_secret` is clear text here and encrypted in the row. The members'
// initial values are the defaults the first start stores (the download folder
// is the platform's, known only then); a column added to a stored file gets
// its member's default.
struct Settings {
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  std::string redirect_uri{default_redirect_uri};
  std::string download_folder;
  std::string auto_sync_interval = "1h";
  std::int32_t parallel_downloads = 3;
  std::int32_t retry_attempts = 3;
  std::string file_naming_pattern{default_file_naming_pattern};
  std::string theme = "dark";
  std::int32_t sync_history_limit = 12;

  bool operator==(const Settings&) const = default;
};

// A new setting goes at the end: the columns after the first release's nine
// are added to stored files with their defaults (db/schema.cpp).
inline constexpr std::array settings_columns{
    column<&Settings::client_id>("client_id"),
    column<&Settings::client_secret>("client_secret"),
    column<&Settings::redirect_uri>("redirect_uri"),
    column<&Settings::download_folder>("download_folder"),
    column<&Settings::auto_sync_interval>("auto_sync_interval"),
    column<&Settings::parallel_downloads>("parallel_downloads"),
    column<&Settings::retry_attempts>("retry_attempts"),
    column<&Settings::file_naming_pattern>("file_naming_pattern"),
    column<&Settings::theme>("theme"),
    column<&Settings::sync_history_limit>("sync_history_limit"),
};

// The stored account connection, in clear. It has no JSON form on purpose:
// tokens never reach the page, a log row or an error text.
struct ZoomTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;  // Unix seconds
  std::optional<std::string> scope;

  bool operator==(const ZoomTokens&) const = default;
};

// One file of one meeting's cloud recording: a row of table `recordings`.
struct Recording {
  std::string id;
  std::string meeting_id;
  std::string meeting_name;
  std::string host;
  std::string start_time;
  std::int32_t duration = 0;   // minutes
  std::int64_t file_size = 0;  // bytes, as listed
  std::string recording_type;
  std::string download_status;     // one of the status words below
  double download_progress = 0.0;  // per cent, 0 to 100
  std::optional<std::string> local_path;
  std::string download_url;

  bool operator==(const Recording&) const = default;
};

// The only values of `download_status`.
namespace status_word {
inline constexpr std::string_view pending = "pending";
inline constexpr std::string_view downloading = "downloading";
inline constexpr std::string_view paused = "paused";
inline constexpr std::string_view completed = "completed";
inline constexpr std::string_view failed = "failed";
inline constexpr std::array all{pending, downloading, paused, completed, failed};
}  // namespace status_word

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

// One row of table `sync_history`.
struct SyncHistory {
  std::int32_t id = 0;
  std::string sync_time;
  std::string status;  // one of the sync status words below
  std::int32_t records_found = 0;
  std::optional<std::string> error_message;

  bool operator==(const SyncHistory&) const = default;
};

// The only values of a synchronisation's `status`.
namespace sync_status_word {
inline constexpr std::string_view success = "success";
inline constexpr std::string_view failed = "failed";
inline constexpr std::array all{success, failed};
}  // namespace sync_status_word

inline constexpr std::array history_columns{
    column<&SyncHistory::id>("id"),
    column<&SyncHistory::sync_time>("sync_time"),
    column<&SyncHistory::status>("status"),
    column<&SyncHistory::records_found>("records_found"),
    column<&SyncHistory::error_message>("error_message"),
};

// One row of table `app_logs`.
struct AppLog {
  std::int32_t id = 0;
  std::string timestamp;
  std::string category;  // "auth", "sync" or "download"
  std::string level;     // "info", "success" or "error"
  std::string message;

  bool operator==(const AppLog&) const = default;
};

inline constexpr std::array log_columns{
    column<&AppLog::id>("id"),
    column<&AppLog::timestamp>("timestamp"),
    column<&AppLog::category>("category"),
    column<&AppLog::level>("level"),
    column<&AppLog::message>("message"),
};

// Computed from the catalogue and the history on every request; never stored.
struct DashboardStats {
  std::int32_t total_recordings = 0;
  std::int32_t downloaded_files = 0;
  std::int32_t pending_downloads = 0;
  std::int32_t failed_downloads = 0;
  std::int64_t storage_used = 0;
  std::optional<std::string> last_sync_time;

  bool operator==(const DashboardStats&) const = default;
};

// The fields of the JSON form; no table of the store holds them.
inline constexpr std::array stats_columns{
    column<&DashboardStats::total_recordings>("total_recordings"),
    column<&DashboardStats::downloaded_files>("downloaded_files"),
    column<&DashboardStats::pending_downloads>("pending_downloads"),
    column<&DashboardStats::failed_downloads>("failed_downloads"),
    column<&DashboardStats::storage_used>("storage_used"),
    column<&DashboardStats::last_sync_time>("last_sync_time"),
};

// Each record's table, for the forms written for any record.
constexpr const auto& columns_of(std::type_identity<Settings>) {
  return settings_columns;
}
constexpr const auto& columns_of(std::type_identity<Recording>) {
  return recording_columns;
}
constexpr const auto& columns_of(std::type_identity<SyncHistory>) {
  return history_columns;
}
constexpr const auto& columns_of(std::type_identity<AppLog>) {
  return log_columns;
}
constexpr const auto& columns_of(std::type_identity<DashboardStats>) {
  return stats_columns;
}

template <class Record>
concept JsonRecord = requires {
  columns_of(std::type_identity<Record>{});
};

// The JSON form: an object with the table's names as keys, in its order, an
// absent optional as null, compact, as json::write writes it.
template <JsonRecord Record>
std::string record_json(const Record& record) {
  std::string text;
  append_record_json(text, columns_of(std::type_identity<Record>{}), record);
  return text;
}

// An array of JSON forms.
template <JsonRecord Record>
std::string records_json(std::span<const Record> records) {
  std::string text = "[";
  for (const Record& record : records) {
    if (text.size() > 1)
      text += ',';
    append_record_json(text, columns_of(std::type_identity<Record>{}), record);
  }
  text += ']';
  return text;
}

// Reads a Settings from its JSON form, as read_record_json reads it: only
// `client_id` and `client_secret` may be missing or null, and the integer
// fields take only integer literals within 32 bits.
Result<Settings> settings_from_json(const json::Value& value);

}  // namespace harvio::db
