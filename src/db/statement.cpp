/*
 * Wraps one SQLite prepared statement: prepare_only compiles it, the bind overloads fill its
 * parameters, and step, step_row and run advance it. The typed readers check each column's storage
 * class before reading the current row. Failures take their text from sqlite3_errmsg on the
 * statement's connection, which reports that connection's latest error, so each check reads it
 * right after the failing call. A moved-from Statement keeps a null handle, which sqlite3_finalize
 * accepts as a no-op.
 */
#include "db/statement.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <limits>

#include "support/utf8.hpp"

namespace harvio::db {

namespace {

// Names a storage class for the type-mismatch text; SQLITE_NULL and any unknown code both read as
// "Null".
std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

Result<Statement> Statement::prepare_only(Connection& db, std::string_view sql) {
  sqlite3_stmt* handle = nullptr;
  // Only the first statement in sql is compiled; any text after it is ignored, since the tail
  // pointer is not requested.
  const int rc =
      sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
  if (rc != SQLITE_OK)
    return fail(db.error_message());
  // SQLite succeeds with no handle when sql holds only whitespace or comments.
  if (handle == nullptr)
    return fail("Statement is empty");
  return Statement(db.handle(), handle);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // The self-check keeps a self-move from finalising the handle it would then keep. Otherwise the
  // old handle is finalised before this object takes over the other's.
  if (this != &other) {
    sqlite3_finalize(handle_);
    db_ = other.db_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(handle_);
}

std::string Statement::error_message() const {
  const char* message = sqlite3_errmsg(db_);
  return message != nullptr ? message : "";
}

Status Statement::bind(int index, std::string_view value) {
  // A zero-length text needs a non-null pointer, or SQLite binds NULL.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes now, so value need not outlive the call.
  if (sqlite3_bind_text64(handle_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK)
    return fail(error_message());
  return {};
}

Status Statement::bind(int index, const std::optional<std::string>& value) {
  if (!value)
    return bind(index, nullptr);
  return bind(index, std::string_view(*value));
}

Status Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(handle_, index, value) != SQLITE_OK)
    return fail(error_message());
  return {};
}

Status Statement::bind(int index, double value) {
  if (sqlite3_bind_double(handle_, index, value) != SQLITE_OK)
    return fail(error_message());
  return {};
}

Status Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(handle_, index) != SQLITE_OK)
    return fail(error_message());
  return {};
}

// Any code other than ROW or DONE, such as a busy or constraint error, becomes a failure with the
// connection's message.
Result<bool> Statement::step() {
  const int rc = sqlite3_step(handle_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  return fail(error_message());
}

Status Statement::step_row() {
  auto has_row = step();
  if (!has_row)
    return fail(std::move(has_row.error()));
  if (!*has_row)
    return fail(std::string(no_rows_text));
  return {};
}

// Any rows the statement does answer are stepped over and discarded.
Status Statement::run() {
  while (true) {
    auto has_row = step();
    if (!has_row)
      return fail(std::move(has_row.error()));
    if (!*has_row)
      return {};
  }
}

void Statement::reset() {
  // The outcome repeats the last step's, which its caller has already seen.
  static_cast<void>(sqlite3_reset(handle_));
}

Status Statement::check_type(int column, int wanted_type) const {
  const int type = sqlite3_column_type(handle_, column);
  if (type == wanted_type)
    return {};
  // For example, a NULL in column 3 named scope, read as text, gives "Invalid column type Null at
  // index: 3, name: scope".
  const char* name = sqlite3_column_name(handle_, column);
  return fail(fmt::format("Invalid column type {} at index: {}, name: {}", storage_class_name(type),
                          column, name != nullptr ? name : ""));
}

Result<std::string_view> Statement::text_view(int column) const {
  if (auto typed = check_type(column, SQLITE_TEXT); !typed)
    return fail(std::move(typed.error()));
  // The text pointer is fetched before the byte count, the order SQLite needs for the count to
  // match that text. A null pointer reads as an empty view.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(handle_, column));
  const std::string_view value = data != nullptr ? std::string_view(data, size) : "";
  // Invalid UTF-8 fails here, so every text that text_view, text and optional_text return has
  // passed this check.
  if (auto bad = utf8_error(value))
    return fail(fmt::format("Conversion error from type Text at index: {}, {}", column, *bad));
  return value;
}

Result<std::string> Statement::text(int column) const {
  auto value = text_view(column);
  if (!value)
    return fail(std::move(value.error()));
  return std::string(*value);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  // NULL answers none without a type check; any other storage class must be text.
  if (is_null(column))
    return std::optional<std::string>();
  auto value = text(column);
  if (!value)
    return fail(std::move(value.error()));
  return std::optional<std::string>(std::move(*value));
}

Result<std::int64_t> Statement::int64(int column) const {
  if (auto typed = check_type(column, SQLITE_INTEGER); !typed)
    return fail(std::move(typed.error()));
  return static_cast<std::int64_t>(sqlite3_column_int64(handle_, column));
}

Result<std::int32_t> Statement::int32(int column) const {
  auto value = int64(column);
  if (!value)
    return fail(std::move(value.error()));
  // For example, a stored 2147483648 read from column 0 fails with "Integer 2147483648 out of
  // range at index 0".
  if (*value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return fail(fmt::format("Integer {} out of range at index {}", *value, column));
  return static_cast<std::int32_t>(*value);
}

Result<double> Statement::real(int column) const {
  // Integers are widened to double before the type check, which would otherwise refuse them; NULL
  // and text still fail.
  if (sqlite3_column_type(handle_, column) == SQLITE_INTEGER)
    return static_cast<double>(sqlite3_column_int64(handle_, column));
  if (auto typed = check_type(column, SQLITE_FLOAT); !typed)
    return fail(std::move(typed.error()));
  return sqlite3_column_double(handle_, column);
}

}  // namespace harvio::db
