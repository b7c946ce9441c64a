#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "db/json_text.hpp"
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

// One column of a record: the column's name beside the member that holds it.
// Each record has one table of these, in the order of its statements'
// columns; the table builds the column list of the statements and reads and
// binds the row, so a name cannot drift away from its member.
//
//   constexpr std::array log_columns{column<&AppLog::id>("id"),
//                                    column<&AppLog::message>("message")};
//   query_all(db, "SELECT " + column_list(log_columns) + " FROM app_logs",
//             [](const Statement& row) { return read_row(row, log_columns); });
template <class Record>
struct Column {
  std::string_view name;
  Status (*read)(const Statement& row, int index, Record& into);
  Status (*bind)(Statement& statement, int index, const Record& from);
  // Appends the member's JSON value.
  void (*write_json)(std::string& out, const Record& from);
  // Appends column `index` of the current row as the member's JSON value,
  // read by the member's typed reader, with its failure texts.
  Status (*copy_json)(const Statement& row, int index, std::string& out);
};

namespace detail {

template <class>
struct MemberPointer;
template <class R, class T>
struct MemberPointer<T R::*> {
  using record = R;
  using type = T;
};

// The typed reader of a member's type: text, optional text, int32, int64 or
// real, with the readers' own failure texts.
template <class T>
Result<T> read_column(const Statement& row, int index) {
  if constexpr (std::is_same_v<T, std::string>)
    return row.text(index);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>)
    return row.optional_text(index);
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return row.int32(index);
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return row.int64(index);
  else {
    static_assert(std::is_same_v<T, double>, "no column reader for this member type");
    return row.real(index);
  }
}

// The JSON value of a member, as json::write writes it.
template <class T>
void append_json(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    json_text::append_string(out, value);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (value)
      json_text::append_string(out, *value);
    else
      json_text::append_null(out);
  } else if constexpr (std::is_integral_v<T>) {
    json_text::append_number(out, static_cast<std::int64_t>(value));
  } else {
    json_text::append_number(out, value);
  }
}

// Column `index` of the current row as the JSON value of a member of type T.
template <class T>
Status copy_column_json(const Statement& row, int index, std::string& out) {
  constexpr bool optional_text = std::is_same_v<T, std::optional<std::string>>;
  if constexpr (optional_text || std::is_same_v<T, std::string>) {
    // Texts are escaped where SQLite holds them, without a copy.
    if (optional_text && row.is_null(index)) {
      json_text::append_null(out);
      return {};
    }
    auto text = row.text_view(index);
    if (!text)
      return fail(std::move(text.error()));
    json_text::append_utf8_string(out, *text);
  } else {
    auto value = read_column<T>(row, index);
    if (!value)
      return fail(std::move(value.error()));
    append_json(out, *value);
  }
  return {};
}

}  // namespace detail

// The column `name` held in `Member`, read and bound by the member's type.
template <auto Member>
constexpr auto column(std::string_view name) {
  using Record = typename detail::MemberPointer<decltype(Member)>::record;
  using T = typename detail::MemberPointer<decltype(Member)>::type;
  return Column<Record>{
      name,
      [](const Statement& row, int index, Record& into) -> Status {
        auto value = detail::read_column<T>(row, index);
        if (!value)
          return fail(std::move(value.error()));
        into.*Member = std::move(*value);
        return {};
      },
      [](Statement& statement, int index, const Record& from) -> Status {
        return statement.bind(index, from.*Member);
      },
      [](std::string& out, const Record& from) { detail::append_json(out, from.*Member); },
      &detail::copy_column_json<T>};
}

// The names joined as "a, b, c" (a SELECT or INSERT column list).
template <class Record, std::size_t N>
std::string column_list(const std::array<Column<Record>, N>& columns) {
  std::string list;
  for (const auto& c : columns)
    list.append(list.empty() ? "" : ", ").append(c.name);
  return list;
}

// "a = ?, b = ?, c = ?" (the SET list of an UPDATE).
template <class Record, std::size_t N>
std::string assignment_list(const std::array<Column<Record>, N>& columns) {
  std::string list;
  for (const auto& c : columns)
    list.append(list.empty() ? "" : ", ").append(c.name).append(" = ?");
  return list;
}

// "?, ?, ?", one per column (the VALUES of an INSERT).
template <class Record, std::size_t N>
std::string placeholder_list(const std::array<Column<Record>, N>& columns) {
  std::string list;
  for (std::size_t i = 0; i < columns.size(); ++i)
    list.append(i == 0 ? "?" : ", ?");
  return list;
}

// Reads the current row's columns from 0 upward into the members of the
// table; the first failure is the answer.
template <class Record, std::size_t N>
Result<Record> read_row(const Statement& row, const std::array<Column<Record>, N>& columns) {
  Record record{};
  for (std::size_t i = 0; i < N; ++i) {
    if (auto read = columns[i].read(row, static_cast<int>(i), record); !read)
      return fail(std::move(read.error()));
  }
  return record;
}

namespace detail {

// `"name":`, after a comma from the second key on. Column names are plain
// identifiers: nothing in them needs an escape.
inline void append_key(std::string& out, std::size_t position, std::string_view name) {
  out.append(position == 0 ? "\"" : ",\"").append(name).append("\":");
}

}  // namespace detail

// The record's JSON form: an object with each column's name as its key, in
// the table's order, written as json::write writes it.
template <class Record, std::size_t N>
void append_record_json(std::string& out, const std::array<Column<Record>, N>& columns,
                        const Record& record) {
  out += '{';
  for (std::size_t i = 0; i < N; ++i) {
    detail::append_key(out, i, columns[i].name);
    columns[i].write_json(out, record);
  }
  out += '}';
}

// The same form written straight from the current row of a statement that
// selects the table's columns, without building the record; the first
// failure of a typed reader is the answer.
template <class Record, std::size_t N>
Status append_row_json(std::string& out, const std::array<Column<Record>, N>& columns,
                       const Statement& row) {
  out += '{';
  for (std::size_t i = 0; i < N; ++i) {
    detail::append_key(out, i, columns[i].name);
    if (auto copied = columns[i].copy_json(row, static_cast<int>(i), out); !copied)
      return copied;
  }
  out += '}';
  return {};
}

// Binds the members of the table to the parameters ?first, ?first+1, ...
template <class Record, std::size_t N>
Status bind_row(Statement& statement, const std::array<Column<Record>, N>& columns,
                const Record& record, int first = 1) {
  for (std::size_t i = 0; i < N; ++i) {
    if (auto bound = columns[i].bind(statement, first + static_cast<int>(i), record); !bound)
      return bound;
  }
  return {};
}

// Prepares, binds and runs a statement that answers no rows.
template <class... Params>
Status execute(Connection& db, std::string_view sql, const Params&... params) {
  auto statement = Statement::prepare(db, sql, params...);
  if (!statement)
    return fail(std::move(statement.error()));
  return statement->run();
}

// Prepares `sql` and runs it with the members of the table bound to ?1, ?2, ...
template <class Record, std::size_t N>
Status execute_row(Connection& db, std::string_view sql,
                   const std::array<Column<Record>, N>& columns, const Record& record) {
  auto statement = Statement::prepare(db, sql);
  if (!statement)
    return fail(std::move(statement.error()));
  if (auto bound = bind_row(*statement, columns, record); !bound)
    return bound;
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
