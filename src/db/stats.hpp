#pragma once

#include "db/connection.hpp"
#include "db/records.hpp"
#include "support/result.hpp"

namespace harvio::db {

// Six separate queries; one that fails in any way gives 0 (or none for the
// last sync time) and the others still run.
DashboardStats compute_dashboard_stats(Connection& db);

// Command body; fails only when the database cannot be opened.
Result<DashboardStats> get_dashboard_stats();

}  // namespace harvio::db
