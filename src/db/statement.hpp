#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "support/result.hpp"

struct sqlite3_stmt;

namespace harvio::db {

// Texts of the typed column readers and of single-row reads.
inline constexpr std::string_view no_rows_text = "Query returned no rows";

// An owning prepared statement on a caller's connection; finalised in the
// destructor. Parameters are numbered from 1, columns from 0, as in SQLite.
// Every failure is SQLite's message or one of the typed reading texts.
//
//   auto st = Statement::prepare(db, "SELECT id FROM recordings WHERE download_status = ?",
//                                "pending");
//   while (true) { auto row = st->step(); ... if (!*row) break; auto id = st->text(0); }
//
// or, shorter, query_all / query_one / execute below.
class Statement {
 public:
  // Prepares `sql` (one statement) and binds `params` to ?1, ?2, ... in order.
  // A parameter is a string (any of std::string, std::string_view, const
  // char*), std::optional<std::string> (none binds NULL), an integer, a
  // double, or nullptr.
  template <class... Params>
  static Result<Statement> prepare(Connection& db, std::string_view sql, const Params&... params);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Status bind(int index, std::string_view value);
  Status bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Status bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Status bind(int index, const std::optional<std::string>& value);
  Status bind(int index, std::int64_t value);
  Status bind(int index, double value);
  Status bind(int index, std::nullptr_t);
  template <class Int>
  requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool> &&
           !std::is_same_v<Int, std::int64_t>) Status bind(int index, Int value) {
    return bind(index, static_cast<std::int64_t>(value));
  }

  // Steps once: true when a row is ready to be read, false when done.
  Result<bool> step();

  // Steps once and requires a row: "Query returned no rows" when there is none.
  Status step_row();

  // Steps until done, for statements that answer no rows (INSERT, UPDATE, ...).
  Status run();

  // Makes the statement ready to step again from the start, keeping its
  // bindings until they are bound anew.
  void reset();

  // Typed readers of the current row. Each accepts only its storage class:
  // "Invalid column type {Null|Integer|Real|Text|Blob} at index: {i}, name: {name}"
  // otherwise. Texts must be UTF-8 ("Conversion error from type Text at
  // index: {i}, {decoder message}"); int32 must fit in 32 bits ("Integer {v}
  // out of range at index {i}"); real also takes an integer, as its value.
  Result<std::string> text(int column) const;
  // The text reader's checks without the copy; valid until the next step or reset.
  Result<std::string_view> text_view(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;  // NULL gives none
  bool is_null(int column) const;
  Result<std::int32_t> int32(int column) const;
  Result<std::int64_t> int64(int column) const;
  Result<double> real(int column) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* handle) noexcept : db_(db), handle_(handle) {}
  static Result<Statement> prepare_only(Connection& db, std::string_view sql);
  std::string error_message() const;
  Status check_type(int column, int wanted_type) const;

  sqlite3* db_;
  sqlite3_stmt* handle_;
};

template <class... Params>
Result<Statement> Statement::prepare(Connection& db, std::string_view sql,
                                     const Params&... params) {
  auto statement = prepare_only(db, sql);
  if (!statement)
    return statement;
  int index = 0;
  Status bound;
  [[maybe_unused]] auto bind_next = [&](const auto& param) {
    if (bound)
      bound = statement->bind(++index, param);
  };
  (bind_next(params), ...);
  if (!bound)
    return fail(std::move(bound.error()));
  return statement;
}

// Prepares, binds and runs a statement that answers no rows.
template <class... Params>
Status execute(Connection& db, std::string_view sql, const Params&... params) {
  auto statement = Statement::prepare(db, sql, params...);
  if (!statement)
    return fail(std::move(statement.error()));
  return statement->run();
}

// Runs a query and maps every row with `map(const Statement&) -> Result<T>`.
// The first failure (of the statement or of a row's mapping) is the answer;
// no partial list is returned.
template <class Map, class... Params>
auto query_all(Connection& db, std::string_view sql, Map&& map, const Params&... params)
    -> Result<std::vector<typename std::invoke_result_t<Map&, const Statement&>::value_type>> {
  using T = typename std::invoke_result_t<Map&, const Statement&>::value_type;
  auto statement = Statement::prepare(db, sql, params...);
  if (!statement)
    return fail(std::move(statement.error()));
  std::vector<T> rows;
  while (true) {
    auto has_row = statement->step();
    if (!has_row)
      return fail(std::move(has_row.error()));
    if (!*has_row)
      return rows;
    auto row = map(std::as_const(*statement));
    if (!row)
      return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// Runs a query and maps its first row; "Query returned no rows" without one.
template <class Map, class... Params>
auto query_one(Connection& db, std::string_view sql, Map&& map, const Params&... params)
    -> std::invoke_result_t<Map&, const Statement&> {
  auto statement = Statement::prepare(db, sql, params...);
  if (!statement)
    return fail(std::move(statement.error()));
  if (auto row = statement->step_row(); !row)
    return fail(std::move(row.error()));
  return map(std::as_const(*statement));
}

}  // namespace harvio::db
