#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading the head of an HTTP/1.1 message (RFC 9112) and the header values
// the download and the OAuth listener rely on. An answer's head and a
// request's head are read by the same rules: one case fold, one decimal, one
// list rule. Plain text work, no I/O.
namespace harvio::http {

// The header fields of one response head that Harvio reads.
struct HeadFields {
  std::string content_type;  // trimmed; empty when the response has none
  // None when the response has none or an unreadable one, and when a
  // Transfer-Encoding frames the body: that framing wins over the length.
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> content_range;  // trimmed
  std::optional<std::string> location;       // trimmed
  // Whether the last coding its Transfer-Encoding names is chunked.
  bool chunked = false;

  bool operator==(const HeadFields&) const = default;
};

// Reads the header lines of one response head as they arrive, one line (with
// its line end) per call, after the status line. The head ends only at its
// empty line, a line of CR LF or LF alone. A line that begins with a space or
// a tab continues the field line before it (the fold reads as one space) and
// ends nothing. Lines that come after the end, such as a chunked body's
// trailer, are no part of the head and are ignored. The list fields,
// Content-Length and Transfer-Encoding, named more than once read as one
// comma-separated list of their values in order (RFC 9110 §5.3), so two
// Content-Length lines are no length, like "5, 5" on one line; of the other
// fields the last line counts.
class HeadReader {
 public:
  // Answers true for the line that ends the head, false for every other.
  bool add(std::string_view line);

  bool ended() const { return ended_; }
  // Complete once the head has ended.
  const HeadFields& fields() const { return fields_; }

 private:
  void take_field(std::string_view line);

  void end();

  std::string pending_;  // the field line being read, folds joined
  HeadFields fields_;
  std::optional<std::string> length_list_;  // every Content-Length value
  std::optional<std::string> coding_list_;  // every Transfer-Encoding value
  bool ended_ = false;
};

// Whether a line (with or without its line end) is a status line: "HTTP/",
// a version ("1.1", "2"), a space and a three-digit code, then a space or the
// end. Only such a line can begin a head.
bool is_status_line(std::string_view line);

// A whole unsigned decimal number and nothing else; none otherwise (also on
// overflow).
std::optional<std::uint64_t> decimal(std::string_view text);

// A Content-Range value "bytes first-last/complete" ("*" for an unknown
// complete length), the unit in any case (RFC 9110 §14.1); none when it is
// not of that form, and when `last` is at or past a known complete length.
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> complete;

  bool operator==(const ContentRange&) const = default;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// The complete length of a 416's Content-Range "bytes */complete", the unit
// in any case; none for any other form.
std::optional<std::uint64_t> unsatisfied_range_length(std::string_view value);

// Whether a Content-Type names an HTML page (text/html, any case, with or
// without parameters).
bool is_web_page(std::string_view content_type);

}  // namespace harvio::http
