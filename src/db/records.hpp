#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/json.hpp"
#include "support/result.hpp"

namespace harvio::db {

// The user's whole configuration: the single row of table `settings`.
// `client_secret` is clear text here and encrypted in the row.
struct Settings {
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  std::string redirect_uri;
  std::string download_folder;
  std::string auto_sync_interval;
  std::int32_t parallel_downloads = 0;
  std::int32_t retry_attempts = 0;
  std::string file_naming_pattern;
  std::string theme;
  std::int32_t sync_history_limit = 0;

  bool operator==(const Settings&) const = default;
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
  std::string download_status;     // one of the words in db/recordings.hpp
  double download_progress = 0.0;  // per cent, 0 to 100
  std::optional<std::string> local_path;
  std::string download_url;

  bool operator==(const Recording&) const = default;
};

// One row of table `sync_history`.
struct SyncHistory {
  std::int32_t id = 0;
  std::string sync_time;
  std::string status;  // "success" or "failed"
  std::int32_t records_found = 0;
  std::optional<std::string> error_message;

  bool operator==(const SyncHistory&) const = default;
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

// JSON forms: objects with every field as a key, in field order, an absent
// optional as null. Write them with json::write for the compact text. A
// Recording's form is written as text by recording_json (db/recordings.hpp).
json::Value to_json(const Settings& settings);
json::Value to_json(const SyncHistory& history);
json::Value to_json(const AppLog& log);
json::Value to_json(const DashboardStats& stats);

// Reads a Settings from an object (exact keys, others ignored, values read in
// ascending key order, then the required fields checked in field order) or
// from an array of exactly ten values in field order. Integer fields take
// only integer literals within 32 bits; `client_id` and `client_secret` may
// be missing or null. The error text describes the first fault found.
Result<Settings> settings_from_json(const json::Value& value);

}  // namespace harvio::db
