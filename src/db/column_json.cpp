// The JSON readers behind read_record_json, with serde's texts.
#include <fmt/format.h>

#include "db/columns.hpp"

namespace harvio::db::detail {

namespace {

// Pairs json::kind_name of the value with what the field expected and the field's name.
std::string wrong_kind(const json::Value& value, std::string_view expected, std::string_view name) {
  return fmt::format("invalid type: {}, expected {} for `{}`", json::kind_name(value), expected,
                     name);
}

}  // namespace

Result<std::string> read_json_text(const json::Value& value, std::string_view name) {
  if (!value.is_string())
    return fail(wrong_kind(value, "a string", name));
  return value.get<std::string>();
}

Result<std::optional<std::string>> read_json_optional_text(const json::Value& value,
                                                           std::string_view name) {
  // Null reads as an empty optional; any other value that is not a string fails.
  if (value.is_null())
    return std::optional<std::string>();
  if (!value.is_string())
    return fail(wrong_kind(value, "a string or null", name));
  return value.get<std::string>();
}

// Only integer literals: 3.0 and 3e0 are floats to the parser and are refused.
Result<std::int32_t> read_json_int32(const json::Value& value, std::string_view name) {
  constexpr std::string_view expected = "a 32-bit signed integer";
  const auto number = json::checked_integer<std::int32_t>(value);
  if (number.has_value())
    return *number;
  // A value that is no integer at all gets the invalid-type text; any other fault quotes the
  // integer itself as json::write writes it.
  if (number.error() == json::IntegerFault::not_an_integer)
    return fail(wrong_kind(value, expected, name));
  return fail(fmt::format("invalid value: integer {}, expected {} for `{}`", json::write(value),
                          expected, name));
}

// The key of a column that is not optional and that the object left out.
std::string missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

// Three values for five columns read as "invalid length 3, expected an array of 5 values".
std::string wrong_length(std::size_t size, std::size_t columns) {
  return fmt::format("invalid length {}, expected an array of {} values", size, columns);
}

// Used for a value that is neither object nor array; `what` names the expected object.
std::string not_a_record(const json::Value& value, std::string_view what, std::size_t columns) {
  return fmt::format("invalid type: {}, expected {} or an array of {} values",
                     json::kind_name(value), what, columns);
}

}  // namespace harvio::db::detail
