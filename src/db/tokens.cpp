/*
 * Keeps the single token row (id 1) with both tokens encrypted. StoredTokens mirrors the row as
 * stored, and token_columns lets read_row, execute_row, column_list and placeholder_list map it.
 * load_tokens decrypts on the way out and save_tokens encrypts on the way in. The two command
 * bodies each open their own connection.
 */
#include "db/tokens.hpp"

#include <array>

#include "db/statement.hpp"
#include "security/crypto.hpp"

namespace harvio::db {

namespace {

struct StoredTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> scope;
};

// The token row's columns after its id; both tokens hold ciphertext.
constexpr std::array token_columns{
    column<&StoredTokens::access_token>("access_token"),
    column<&StoredTokens::refresh_token>("refresh_token"),
    column<&StoredTokens::expires_at>("expires_at"),
    column<&StoredTokens::scope>("scope"),
};

Result<StoredTokens> read_token_row(const Statement& row) {
  return read_row(row, token_columns);
}

}  // namespace

Result<std::optional<ZoomTokens>> load_tokens(Connection& db) {
  static const std::string select =
      "SELECT " + column_list(token_columns) + " FROM zoom_tokens WHERE id = 1";
  // Uses query_all rather than query_one, so a missing row gives an empty list and answers none
  // instead of the no-rows error.
  auto rows = query_all(db, select, read_token_row);
  if (!rows)
    return fail(std::move(rows.error()));
  if (rows->empty())
    return std::optional<ZoomTokens>();
  StoredTokens& stored = rows->front();
  // A token that does not decrypt fails the whole load; unlike the settings secret, no stored text
  // is handed back as it is.
  auto access = security::decrypt(stored.access_token);
  if (!access)
    return fail(std::move(access.error()));
  auto refresh = security::decrypt(stored.refresh_token);
  if (!refresh)
    return fail(std::move(refresh.error()));
  return std::optional<ZoomTokens>(
      ZoomTokens{std::move(*access), std::move(*refresh), stored.expires_at, stored.scope});
}

Status save_tokens(Connection& db, std::string_view access_token, std::string_view refresh_token,
                   std::int64_t expires_at, const std::optional<std::string>& scope) {
  // Both tokens are encrypted before the database is touched, so an encryption failure writes
  // nothing.
  auto sealed_access = security::encrypt(access_token);
  if (!sealed_access)
    return fail(std::move(sealed_access.error()));
  auto sealed_refresh = security::encrypt(refresh_token);
  if (!sealed_refresh)
    return fail(std::move(sealed_refresh.error()));
  // INSERT OR REPLACE overwrites the row with id 1 when it exists, so saving twice leaves one row.
  static const std::string insert = "INSERT OR REPLACE INTO zoom_tokens (id, " +
                                    column_list(token_columns) + ") VALUES (1, " +
                                    placeholder_list(token_columns) + ")";
  const StoredTokens stored{std::move(*sealed_access), std::move(*sealed_refresh), expires_at,
                            scope};
  return execute_row(db, insert, token_columns, stored);
}

Status delete_tokens(Connection& db) {
  // Succeeds also when there is no row to delete.
  return execute(db, "DELETE FROM zoom_tokens WHERE id = 1");
}

Result<bool> get_auth_status() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  // A stored row that cannot be decrypted fails here rather than answering false.
  auto tokens = load_tokens(*db);
  if (!tokens)
    return fail(std::move(tokens.error()));
  return tokens->has_value();
}

Status disconnect_zoom() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
  return delete_tokens(*db);
}

}  // namespace harvio::db
