#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "db/records.hpp"
#include "support/result.hpp"

namespace harvio::db {

// Appends a log row stamped with the current UTC time. Never logs tokens or
// secrets: callers pass the event in words.
Status insert_app_log(Connection& db, std::string_view category, std::string_view level,
                      std::string_view message);

// Command bodies. `limit` follows SQLite's LIMIT: 0 gives none, a negative
// value every row.
Result<std::vector<AppLog>> get_app_logs(std::int32_t limit);
Status clear_app_logs();

}  // namespace harvio::db
