#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// JSON values appended straight to a text, byte for byte as json::write writes
// the same value, for answers too large to build as a tree first.
namespace harvio::db::json_text {

// A string value, escaped as json::write escapes it.
void append_string(std::string& out, std::string_view text);

// The same for text known to be valid UTF-8 (a column the typed reader checked).
void append_utf8_string(std::string& out, std::string_view text);

void append_number(std::string& out, std::int64_t value);

// A value that is not finite is written as null, as json::write does.
void append_number(std::string& out, double value);

void append_null(std::string& out);

}  // namespace harvio::db::json_text
