#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/json_text.hpp"
#include "db/statement.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace harvio::db {

// One column of a record: the column's name beside the member that holds it.
// Each record has one table of these (db/records.hpp), in field order; the
// table builds the column lists of its statements, reads and binds its rows,
// writes and reads its JSON form and writes its defaults, so that a name
// cannot drift away from its member.
//
//   constexpr std::array log_columns{column<&AppLog::id>("id"),
//                                    column<&AppLog::message>("message")};
//   query_all(db, "SELECT " + column_list(log_columns) + " FROM app_logs",
//             [](const Statement& row) { return read_row(row, log_columns); });
template <class Record>
struct Column {
  std::string_view name;
  // "TEXT", "INTEGER" or "REAL"; only the column of an optional member may
  // hold NULL, and only an optional member may be absent from a JSON form.
  std::string_view sql_type;
  bool optional;
  Status (*read)(const Statement& row, int index, Record& into);
  Status (*bind)(Statement& statement, int index, const Record& from);
  // Appends the member's JSON value.
  void (*write_json)(std::string& out, const Record& from);
  // Appends column `index` of the current row as the member's JSON value,
  // read by the member's typed reader, with its failure texts.
  Status (*copy_json)(const Statement& row, int index, std::string& out);
  // Reads the member from a JSON value, the column's name in the failure
  // text; null for the member types no JSON form the page sends holds
  // (64-bit integers, reals).
  Status (*read_json)(const json::Value& value, std::string_view name, Record& into);
  // Appends the member's value as an SQL literal (a column's DEFAULT).
  void (*write_sql)(std::string& out, const Record& from);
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

template <class T>
constexpr std::string_view sql_type() {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>)
    return "TEXT";
  else if constexpr (std::is_integral_v<T>)
    return "INTEGER";
  else
    return "REAL";
}

// The member's value as an SQL literal.
template <class T>
void append_sql(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (value)
      append_sql(out, *value);
    else
      out += "NULL";
  } else if constexpr (std::is_same_v<T, std::string>) {
    out += '\'';
    for (const char c : value)
      out.append(c == '\'' ? "''" : std::string_view(&c, 1));
    out += '\'';
  } else {
    fmt::format_to(std::back_inserter(out), "{}", value);
  }
}

// The JSON readers of the member types the page sends.
Result<std::string> read_json_text(const json::Value& value, std::string_view name);
Result<std::optional<std::string>> read_json_optional_text(const json::Value& value,
                                                           std::string_view name);
Result<std::int32_t> read_json_int32(const json::Value& value, std::string_view name);

template <class T>
Result<T> read_json_value(const json::Value& value, std::string_view name) {
  if constexpr (std::is_same_v<T, std::string>)
    return read_json_text(value, name);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>)
    return read_json_optional_text(value, name);
  else
    return read_json_int32(value, name);
}

template <class T>
constexpr bool json_readable =
    std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>> ||
    std::is_same_v<T, std::int32_t>;

template <auto Member>
constexpr auto json_reader() {
  using Record = typename MemberPointer<decltype(Member)>::record;
  using T = typename MemberPointer<decltype(Member)>::type;
  using Reader = Status (*)(const json::Value&, std::string_view, Record&);
  if constexpr (!json_readable<T>) {
    return Reader{nullptr};
  } else {
    return Reader{[](const json::Value& value, std::string_view name, Record& into) -> Status {
      auto read = read_json_value<T>(value, name);
      if (!read)
        return fail(std::move(read.error()));
      into.*Member = std::move(*read);
      return {};
    }};
  }
}

}  // namespace detail

// The column `name` held in `Member`, read and bound by the member's type.
template <auto Member>
constexpr auto column(std::string_view name) {
  using Record = typename detail::MemberPointer<decltype(Member)>::record;
  using T = typename detail::MemberPointer<decltype(Member)>::type;
  return Column<Record>{
      name,
      detail::sql_type<T>(),
      std::is_same_v<T, std::optional<std::string>>,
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
      &detail::copy_column_json<T>,
      detail::json_reader<Member>(),
      [](std::string& out, const Record& from) { detail::append_sql(out, from.*Member); }};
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

namespace detail {

// The texts of read_record_json's own faults.
std::string missing_field(std::string_view name);
std::string wrong_length(std::size_t size, std::size_t columns);
std::string not_a_record(const json::Value& value, std::string_view what, std::size_t columns);

template <class Record, std::size_t N>
Result<Record> record_from_object(const json::Value& object,
                                  const std::array<Column<Record>, N>& columns) {
  std::array<std::size_t, N> order{};
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::sort(order, {}, [&](std::size_t i) { return columns[i].name; });
  Record record{};
  std::array<bool, N> seen{};
  for (const std::size_t i : order) {
    const auto found = object.find(columns[i].name);
    if (found == object.end())
      continue;
    if (auto read = columns[i].read_json(*found, columns[i].name, record); !read)
      return fail(std::move(read.error()));
    seen[i] = true;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!columns[i].optional && !seen[i])
      return fail(missing_field(columns[i].name));
  }
  return record;
}

template <class Record, std::size_t N>
Result<Record> record_from_array(const json::Value& array,
                                 const std::array<Column<Record>, N>& columns) {
  if (array.size() != N)
    return fail(wrong_length(array.size(), N));
  Record record{};
  for (std::size_t i = 0; i < N; ++i) {
    if (auto read = columns[i].read_json(array[i], columns[i].name, record); !read)
      return fail(std::move(read.error()));
  }
  return record;
}

}  // namespace detail

// Reads a record from a JSON object (the table's names as keys, others
// ignored, values read in ascending key order, then the members that are not
// optional checked in field order) or from an array of exactly one value per
// column, in field order. Members the JSON form leaves out keep the record's
// defaults. The error text describes the first fault found; `what` names the
// object in the text for a value of another kind ("a settings object").
template <class Record, std::size_t N>
Result<Record> read_record_json(const json::Value& value,
                                const std::array<Column<Record>, N>& columns,
                                std::string_view what) {
  if (value.is_object())
    return detail::record_from_object(value, columns);
  if (value.is_array())
    return detail::record_from_array(value, columns);
  return fail(detail::not_a_record(value, what, N));
}

}  // namespace harvio::db
