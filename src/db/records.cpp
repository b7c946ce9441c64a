/*
 * Builds json::Value trees for the records by hand. Each object has one key per field, in the
 * order of that record's column table. An absent optional is written as null through
 * optional_text.
 */
#include "db/records.hpp"

namespace harvio::db {

namespace {

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

json::Value to_json(const Settings& settings) {
  json::Value v = json::Value::object();
  v["client_id"] = optional_text(settings.client_id);
  // The secret goes out as the clear text held in memory.
  v["client_secret"] = optional_text(settings.client_secret);
  v["redirect_uri"] = settings.redirect_uri;
  v["download_folder"] = settings.download_folder;
  v["auto_sync_interval"] = settings.auto_sync_interval;
  v["parallel_downloads"] = settings.parallel_downloads;
  v["retry_attempts"] = settings.retry_attempts;
  v["file_naming_pattern"] = settings.file_naming_pattern;
  v["theme"] = settings.theme;
  v["sync_history_limit"] = settings.sync_history_limit;
  return v;
}

json::Value to_json(const SyncHistory& history) {
  json::Value v = json::Value::object();
  // The row id is included, unlike in the settings form, since each history row has one.
  v["id"] = history.id;
  v["sync_time"] = history.sync_time;
  v["status"] = history.status;
  v["records_found"] = history.records_found;
  v["error_message"] = optional_text(history.error_message);
  return v;
}

json::Value to_json(const AppLog& log) {
  json::Value v = json::Value::object();
  v["id"] = log.id;
  v["timestamp"] = log.timestamp;
  v["category"] = log.category;
  v["level"] = log.level;
  v["message"] = log.message;
  return v;
}

json::Value to_json(const DashboardStats& stats) {
  json::Value v = json::Value::object();
  v["total_recordings"] = stats.total_recordings;
  v["downloaded_files"] = stats.downloaded_files;
  v["pending_downloads"] = stats.pending_downloads;
  v["failed_downloads"] = stats.failed_downloads;
  // 64-bit, so a byte total above 2^31 still fits.
  v["storage_used"] = stats.storage_used;
  v["last_sync_time"] = optional_text(stats.last_sync_time);
  return v;
}

}  // namespace harvio::db
