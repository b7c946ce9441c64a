#include "db/settings.hpp"

#include "db/statement.hpp"
#include "security/crypto.hpp"

namespace harvio::db {

namespace {

Result<Settings> read_settings_row(const Statement& row) {
  return read_row(row, settings_columns);
}

// The stored secret in clear. Text that cannot be a ciphertext of the current
// key (a secret saved before it was encrypted, or one under a lost key) is
// answered as stored; a key file that cannot be read fails, so that the
// ciphertext is never taken for the secret and saved back as one.
Result<std::string> reveal_secret(std::string stored) {
  auto clear = security::decrypt_telling_why(stored);
  if (clear)
    return std::move(*clear);
  if (clear.error().fault == security::DecryptFault::not_ours)
    return stored;
  return fail(std::move(clear.error().text));
}

}  // namespace

Result<Settings> load_settings(Connection& db) {
  static const std::string select =
      "SELECT " + column_list(settings_columns) + " FROM settings WHERE id = 1";
  auto settings = query_one(db, select, read_settings_row);
  if (!settings)
    return settings;
  if (settings->client_secret) {
    auto clear = reveal_secret(std::move(*settings->client_secret));
    if (!clear)
      return fail(std::move(clear.error()));
    settings->client_secret = std::move(*clear);
  }
  return settings;
}

Status write_settings(Connection& db, const Settings& settings) {
  static const std::string update =
      "UPDATE settings SET " + assignment_list(settings_columns) + " WHERE id = 1";
  // Whatever secret the record carries: a record read while the key could not
  // be read holds no secret worth writing over the stored one.
  if (auto key = security::check_key_file(); !key)
    return key;
  Settings stored = settings;
  if (settings.client_secret) {
    auto sealed = security::encrypt(*settings.client_secret);
    if (!sealed)
      return fail(std::move(sealed.error()));
    stored.client_secret = std::move(*sealed);
  }
  return execute_row(db, update, settings_columns, stored);
}

Result<Settings> settings_from_json(const json::Value& value) {
  return read_record_json(value, settings_columns, "a settings object");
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
