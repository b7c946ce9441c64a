#include "db/tokens.hpp"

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

Result<StoredTokens> read_token_row(const Statement& row) {
  StoredTokens t;
  RowReader read(row);
  read.text(t.access_token).text(t.refresh_token).int64(t.expires_at).optional_text(t.scope);
  if (!read.status())
    return fail(read.status().error());
  return t;
}

}  // namespace

Result<std::optional<ZoomTokens>> load_tokens(Connection& db) {
  auto rows = query_all(
      db, "SELECT access_token, refresh_token, expires_at, scope FROM zoom_tokens WHERE id = 1",
      read_token_row);
  if (!rows)
    return fail(std::move(rows.error()));
  if (rows->empty())
    return std::optional<ZoomTokens>();
  StoredTokens& stored = rows->front();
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
  auto sealed_access = security::encrypt(access_token);
  if (!sealed_access)
    return fail(std::move(sealed_access.error()));
  auto sealed_refresh = security::encrypt(refresh_token);
  if (!sealed_refresh)
    return fail(std::move(sealed_refresh.error()));
  return execute(db,
                 "INSERT OR REPLACE INTO zoom_tokens (id, access_token, refresh_token, "
                 "expires_at, scope) VALUES (1, ?, ?, ?, ?)",
                 *sealed_access, *sealed_refresh, expires_at, scope);
}

Status delete_tokens(Connection& db) {
  return execute(db, "DELETE FROM zoom_tokens WHERE id = 1");
}

Result<bool> get_auth_status() {
  auto db = open_db();
  if (!db)
    return fail(std::move(db.error()));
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
