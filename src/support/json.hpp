#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "support/result.hpp"

namespace harvio::json {

// Objects keep their keys in insertion order, so that a record written field
// by field serialises with its keys in field order.
using Value = nlohmann::ordered_json;

// Compact JSON text: no spaces, non-ASCII unescaped in UTF-8, control
// characters as \u00xx with lowercase digits, the solidus unescaped.
std::string write(const Value& value);

// Both readers refuse a text that nests more than max_depth arrays and
// objects with the text too_deep, before any deeper level is built.
inline constexpr int max_depth = 128;
inline constexpr std::string_view too_deep = "recursion limit exceeded";

// Both readers take time linear in the text's length, whatever its shape.

// Exactly one JSON value (white space around it allowed). A key that occurs
// twice in one object fails the reading with "duplicate field `KEY`", as
// Zoom's answers are read.
Result<Value> parse_strict(std::string_view text);

// Exactly one JSON value; a key that occurs twice keeps its last value, as
// command arguments are read.
Result<Value> parse(std::string_view text);

// The JSON name of a value's kind, for the readers' own fault texts:
// "null", "boolean", "integer", "float", "string", "array", "object".
std::string_view kind_name(const Value& value);

// Why a value is no integer of the asked type.
enum class IntegerFault { not_an_integer, out_of_range };

// The value as an Int when it is a JSON integer literal within Int's range.
// The readers keep a literal without sign as unsigned (so 2^64 - 1 fits) and
// a negative one as signed; 3.0 and 3e0 are floats and no integers.
template <std::integral Int>
std::expected<Int, IntegerFault> checked_integer(const Value& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (!std::in_range<Int>(number))
      return std::unexpected(IntegerFault::out_of_range);
    return static_cast<Int>(number);
  }
  if (!value.is_number_integer())
    return std::unexpected(IntegerFault::not_an_integer);
  const auto number = value.get<std::int64_t>();
  if (!std::in_range<Int>(number))
    return std::unexpected(IntegerFault::out_of_range);
  return static_cast<Int>(number);
}

}  // namespace harvio::json
