#pragma once

#include "db/connection.hpp"
#include "db/records.hpp"
#include "support/result.hpp"

namespace harvio::db {

// The settings row (id 1), read strictly by type, with the client secret
// decrypted. A stored secret that is no ciphertext of the current key (bad
// hex, too short, a tag that does not verify) is answered as stored; a key
// file that cannot be read, or a plaintext that is not UTF-8, fails with
// decrypt's text. "Query returned no rows" when the row is missing.
Result<Settings> load_settings(Connection& db);

// Replaces the row's ten fields as given, the client secret encrypted.
// Fails with the key file's text, writing nothing, while the key file exists
// but cannot be read, also for a record without a secret. A missing row is
// not an error (nothing changes).
Status write_settings(Connection& db, const Settings& settings);

// Command bodies; each opens and closes its own connection.
Result<Settings> get_settings();
Status save_settings(const Settings& settings);

}  // namespace harvio::db
