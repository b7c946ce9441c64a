#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "db/records.hpp"
#include "support/result.hpp"

namespace harvio::db {

// Appends a history row stamped with the current UTC time.
Status insert_sync_history(Connection& db, std::string_view status, std::int32_t records_found,
                           const std::optional<std::string>& error_message);

// Command body: the 50 newest history rows, newest first.
Result<std::vector<SyncHistory>> get_sync_history();

}  // namespace harvio::db
