#pragma once

#include <chrono>

#include "support/result.hpp"

struct sqlite3;

namespace harvio::db {

// How long a statement waits for another connection's lock before it fails
// with SQLite's "database is locked".
inline constexpr std::chrono::milliseconds busy_limit{5000};

// The wait before retry number `attempt` (from 0): 50 µs at first, growing
// by half each time to at most 1 ms, so that a waiter gets the lock within
// about a millisecond of the commit it waits for. (SQLite's own busy timeout
// sleeps in steps that grow to 100 ms, far longer than most commits.)
std::chrono::microseconds busy_step(int attempt);

// Makes `db` retry a locked file in busy_step steps until busy_limit has
// passed since the first refusal. Fails only for a handle SQLite refuses.
Status install_busy_wait(sqlite3* db);

}  // namespace harvio::db
