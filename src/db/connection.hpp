#pragma once

#include <filesystem>

#include "support/result.hpp"

struct sqlite3;

namespace harvio::db {

// An open connection to the database file. It belongs to one unit of work:
// never shared between threads at the same time, never cached or pooled. It
// may move to another thread with its task. Closing happens in the
// destructor; an error of the close is ignored. Statements must not outlive it.
class Connection {
 public:
  explicit Connection(sqlite3* handle) noexcept : handle_(handle) {}
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const noexcept { return handle_; }

  // SQLite's message for the last failure on this connection.
  std::string error_message() const;

  // Whether a transaction is open (SQLite is not in autocommit mode).
  bool in_transaction() const;

 private:
  sqlite3* handle_;
};

// <data home>/harvio_data/downloader.db; creates the folder, not the file.
// "Could not locate local app data directory" without a data home.
Result<std::filesystem::path> get_db_path();

// Opens (creating when missing) the database file read-write with extended
// result codes and the store's busy handler (db/busy_wait.hpp), which waits
// for another connection's lock up to 5000 ms. Nothing else is configured.
Result<Connection> open_db();

// Brings the file to the program's schema and writes the default settings row
// when the table holds none. Called once at start-up; the caller drops the
// returned connection at once.
Result<Connection> init_db();

}  // namespace harvio::db
