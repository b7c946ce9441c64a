/*
 * Appends JSON strings and numbers straight to an output text, in the same form json::write
 * produces, so streamed answers match tree-built ones. Valid strings are copied in runs of plain
 * bytes and broken only where a byte needs an escape. Text with a UTF-8 error is handed to
 * json::write instead.
 */
#include "db/json_text.hpp"

#include <fmt/format.h>

#include <cmath>

#include "support/json.hpp"
#include "support/utf8.hpp"

namespace harvio::db::json_text {

namespace {

// The escape of a quote, a backslash or a control character.
std::string_view escape_of(unsigned char byte, char (&buffer)[7]) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  fmt::format_to(buffer, "\\u{:04x}", byte);
  return {buffer, 6};
}

// Integral values below 10^15 are written as json::write writes them: the
// integer and ".0". Every other value goes through json::write itself.
bool is_plain_integral(double value) {
  // Negative zero is left to json::write. As a trace, 42.0 is written as 42 and then .0, while
  // 1e15 goes to json::write.
  return std::abs(value) < 1e15 && value == std::trunc(value) &&
         !(value == 0 && std::signbit(value));
}

}  // namespace

void append_utf8_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;
  char buffer[7];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\')
      continue;
    // The run of plain bytes before the escape is flushed first, and the run restarts after it.
    out.append(text.substr(run, i - run)).append(escape_of(byte, buffer));
    run = i + 1;
  }
  out.append(text.substr(run));
  out += '"';
}

void append_string(std::string& out, std::string_view text) {
  if (utf8_error(text)) {
    out += json::write(json::Value(std::string(text)));
    return;
  }
  append_utf8_string(out, text);
}

void append_number(std::string& out, std::int64_t value) {
  out += fmt::format_int(value).c_str();
}

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    append_null(out);
    return;
  }
  if (!is_plain_integral(value)) {
    out += json::write(json::Value(value));
    return;
  }
  append_number(out, static_cast<std::int64_t>(value));
  out += ".0";
}

void append_null(std::string& out) {
  out += "null";
}

}  // namespace harvio::db::json_text
