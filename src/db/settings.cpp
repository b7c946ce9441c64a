#include "db/settings.hpp"

#include "db/statement.hpp"
#include "security/crypto.hpp"

namespace harvio::db {

namespace {

Result<Settings> read_settings_row(const Statement& row) {
  Settings s;
  RowReader read(row);
  read.optional_text(s.client_id)
      .optional_text(s.client_secret)
      .text(s.redirect_uri)
      .text(s.download_folder)
      .text(s.auto_sync_interval)
      .int32(s.parallel_downloads)
      .int32(s.retry_attempts)
      .text(s.file_naming_pattern)
      .text(s.theme)
      .int32(s.sync_history_limit);
  if (!read.status())
    return fail(read.status().error());
  return s;
}

}  // namespace

Result<Settings> load_settings(Connection& db) {
  auto settings = query_one(db,
                            "SELECT client_id, client_secret, redirect_uri, download_folder, "
                            "auto_sync_interval, parallel_downloads, retry_attempts, "
                            "file_naming_pattern, theme, sync_history_limit FROM settings "
                            "WHERE id = 1",
                            read_settings_row);
  if (!settings)
    return settings;
  // A secret stored before it was encrypted, or under a lost key, is answered
  // as it is stored.
  if (settings->client_secret) {
    if (auto clear = security::decrypt(*settings->client_secret))
      settings->client_secret = std::move(*clear);
  }
  return settings;
}

Status write_settings(Connection& db, const Settings& settings) {
  std::optional<std::string> stored_secret;
  if (settings.client_secret) {
    auto sealed = security::encrypt(*settings.client_secret);
    if (!sealed)
      return fail(std::move(sealed.error()));
    stored_secret = std::move(*sealed);
  }
  return execute(db,
                 "UPDATE settings SET client_id = ?, client_secret = ?, redirect_uri = ?, "
                 "download_folder = ?, auto_sync_interval = ?, parallel_downloads = ?, "
                 "retry_attempts = ?, file_naming_pattern = ?, theme = ?, "
                 "sync_history_limit = ? WHERE id = 1",
                 settings.client_id, stored_secret, settings.redirect_uri, settings.download_folder,
                 settings.auto_sync_interval, settings.parallel_downloads, settings.retry_attempts,
                 settings.file_naming_pattern, settings.theme, settings.sync_history_limit);
}

Result<Settings> get_settings() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return load_settings(*db);
}

Status save_settings(const Settings& settings) {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return write_settings(*db, settings);
}

}  // namespace harvio::db
