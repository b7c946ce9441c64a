/*
 * Wraps a raw SQLite handle in a move-only Connection and opens the store's file with it. open_db
 * gets the path from get_db_path and opens the file with fixed flags. It wraps the handle at once,
 * so every later return closes it. It then turns on extended result codes and installs the busy
 * wait. A failure at any step returns a message and drops the connection.
 */
#include "db/connection.hpp"

#include <sqlite3.h>

#include <utility>

#include "db/busy_wait.hpp"
#include "platform/folders.hpp"

namespace harvio::db {

namespace {

// Read-write with create makes a missing file, and URI lets the name be read as a URI. NOMUTEX
// drops SQLite's per-connection lock, which relies on a connection never being used by two threads
// at once.
constexpr int open_flags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);

}  // namespace

Connection::Connection(Connection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The handle this object held is closed before it takes the other's, and the source is left
    // null so its destructor does nothing.
    if (handle_ != nullptr)
      sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  // The outcome of the close is ignored; close_v2 also frees the handle once a
  // forgotten statement is finalised.
  if (handle_ != nullptr)
    sqlite3_close_v2(handle_);
}

std::string Connection::error_message() const {
  const char* message = sqlite3_errmsg(handle_);
  return message != nullptr ? message : "";
}

bool Connection::in_transaction() const {
  return sqlite3_get_autocommit(handle_) == 0;
}

Result<std::filesystem::path> get_db_path() {
  auto folder = platform::data_folder("Could not locate local app data directory");
  if (!folder)
    return fail(std::move(folder.error()));
  return *folder / "downloader.db";
}

Result<Connection> open_db() {
  auto path = get_db_path();
  if (!path)
    return fail(std::move(path.error()));
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path->c_str(), &raw, open_flags, nullptr);
  Connection db(raw);  // closes a handle SQLite allocated for a failed open, too
  if (rc != SQLITE_OK) {
    // Without a handle, which SQLite leaves only when it cannot allocate one, only the generic
    // text for the code exists.
    std::string message = raw != nullptr ? db.error_message() : sqlite3_errstr(rc);
    // The mask keeps the primary code, so an extended CANTOPEN code also gets the path appended.
    if ((rc & 0xFF) == SQLITE_CANTOPEN)
      message += ": " + path->string();
    return fail(std::move(message));
  }
  sqlite3_extended_result_codes(raw, 1);
  if (auto waits = install_busy_wait(raw); !waits)
    return fail(db.error_message());
  return db;
}

}  // namespace harvio::db
