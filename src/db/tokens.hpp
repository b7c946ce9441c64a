#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "db/records.hpp"
#include "support/result.hpp"

namespace harvio::db {

// The token row with both tokens decrypted; none when there is no row.
// A token that does not decrypt fails with the cipher's text.
Result<std::optional<ZoomTokens>> load_tokens(Connection& db);

// Stores both tokens encrypted, replacing the whole row (a scope of none
// clears a stored scope). Nothing is written when an encryption fails.
Status save_tokens(Connection& db, std::string_view access_token, std::string_view refresh_token,
                   std::int64_t expires_at, const std::optional<std::string>& scope);

// Removes the token row; no row is not an error.
Status delete_tokens(Connection& db);

// Command bodies; each opens and closes its own connection.
// True when a token row exists (its expiry is not looked at); a row that
// does not decrypt answers the cipher's text, not false.
Result<bool> get_auth_status();
// Removes the stored account connection and nothing else.
Status disconnect_zoom();

}  // namespace harvio::db
