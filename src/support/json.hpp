#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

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

// Exactly one JSON value (white space around it allowed). A key that occurs
// twice in one object fails the reading, as Zoom's answers are read.
Result<Value> parse_strict(std::string_view text);

// Exactly one JSON value; a key that occurs twice keeps its last value, as
// command arguments are read.
Result<Value> parse(std::string_view text);

// The JSON name of a value's kind, for the readers' own fault texts:
// "null", "boolean", "integer", "float", "string", "array", "object".
std::string_view kind_name(const Value& value);

}  // namespace harvio::json
