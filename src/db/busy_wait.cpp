#include "db/busy_wait.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace harvio::db {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::microseconds first_step{50};
constexpr std::chrono::microseconds longest_step{1000};

// SQLite's busy callback: nonzero to retry, zero to give up with SQLITE_BUSY.
// `attempt` starts at 0 for every new wait. A connection is used by one
// thread at a time and a wait never spans two calls, so the start of the
// current wait can live with the thread.
int wait_for_lock(void*, int attempt) {
  thread_local Clock::time_point first_refusal;
  const auto now = Clock::now();
  if (attempt == 0)
    first_refusal = now;
  const auto left = busy_limit - (now - first_refusal);
  if (left <= Clock::duration::zero())
    return 0;
  std::this_thread::sleep_for(std::min<Clock::duration>(busy_step(attempt), left));
  return 1;
}

}  // namespace

std::chrono::microseconds busy_step(int attempt) {
  const double grown =
      static_cast<double>(first_step.count()) * std::pow(1.5, std::min(attempt, 20));
  return std::min(longest_step, std::chrono::microseconds(static_cast<long>(grown)));
}

Status install_busy_wait(sqlite3* db) {
  if (sqlite3_busy_handler(db, &wait_for_lock, nullptr) != SQLITE_OK)
    return fail(std::string(sqlite3_errmsg(db)));
  return {};
}

}  // namespace harvio::db
