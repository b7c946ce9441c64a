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

// Every reader takes exactly one JSON value with white space around it and
// refuses anything after it, a NUL byte included, with the library's syntax
// error text. A UTF-8 byte-order mark before the value is skipped.

// Exactly one JSON value (white space around it allowed). A key that occurs
// twice in one object fails the reading with "duplicate field `KEY`", as
// Zoom's answers are read.
Result<Value> parse_strict(std::string_view text);

// Exactly one JSON value; a key that occurs twice keeps its last value, as
// command arguments are read.
Result<Value> parse(std::string_view text);

// What a reader of events does with the value that comes: read its events,
// or skip it whole.
enum class Take { read, skip };

// Receives the events of the values it reads out of one JSON text, and
// builds what it keeps of them itself. A value it skips costs no memory: its
// events never reach it, and its keys are not checked for repeats.
class EventReader {
 public:
  virtual ~EventReader() = default;

  // A null, boolean, number or string where a value is read.
  virtual void scalar(Value&& value) = 0;
  // An array (`is_array`) or object opens where a value is read.
  virtual Take open(bool is_array) = 0;
  // A key of the innermost object read: whether its value is read. A
  // failure ends the reading with its text.
  virtual Result<Take> key(std::string&& key) = 0;
  // The innermost array or object read ends.
  virtual void close() = 0;
};

// Reads one JSON value, read and skipped parts alike, in time linear in the
// text's length. Apart from what `reader` keeps, the memory it takes is the
// library's: its longest string, and, for its error texts, a copy of the text
// since the last string, number or literal. It refuses what the other readers
// refuse, with their texts, except that repeated keys are the reader's to
// find.
Status read_events(std::string_view text, EventReader& reader);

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
