/*
 * Checks the HTTP response-head helpers. HeadReader takes the head one line at a time and gathers
 * content type, length, range, location and a chunked flag. The free functions parse decimal
 * numbers, Content-Range values, status lines and web-page content types. The cases pin down
 * strict forms: no signs, extra spaces or numbers out of range, and conflicting length or coding
 * headers leave the length unset.
 */
#include "http/head.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace harvio::http {
namespace {

TEST(HeadReader, EndsOnlyAtTheEmptyLineWithEveryFieldOfTheHead) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::size_t end;  // the index of the line that ends the head
    HeadFields fields;
  };
  // Names and the chunked coding match in any case, and values are trimmed. A folded or
  // blank-looking line joins the previous field with one space and never ends the head, and a fold
  // before any field is ignored. Chunked counts only as the last coding, and then any
  // Content-Length is dropped. A repeated or unreadable length, or chunked followed by another
  // coding, leaves no length.
  const Case cases[] = {
      {"plain",
       {"Content-Type: video/mp4\r\n", "Content-Length: 10\r\n", "Content-Range: bytes 0-9/10 \r\n",
        "location: /next\r\n", "\r\n"},
       4,
       {"video/mp4", 10, "bytes 0-9/10", "/next", false}},
      {"white_space_line_is_a_fold",
       {"X-Note: a\r\n", " \r\n", "\t\r\n", "Content-Type: text/html\r\n", "\r\n"},
       4,
       {"text/html", std::nullopt, std::nullopt, std::nullopt, false}},
      {"folded_value_and_a_bare_line_feed",
       {"Content-Type: text/html;  \r\n", "\t charset=utf-8\r\n", "\n"},
       2,
       {"text/html; charset=utf-8", std::nullopt, std::nullopt, std::nullopt, false}},
      {"fold_before_any_field",
       {" Content-Length: 3\r\n", "Content-Length: 4\r\n", "\r\n"},
       2,
       {"", 4, std::nullopt, std::nullopt, false}},
      {"transfer_encoding_beside_a_length",
       {"Content-Length: 5\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"},
       2,
       {"", std::nullopt, std::nullopt, std::nullopt, true}},
      {"unreadable_length", {"Content-Length: 5x\r\n", "\r\n"}, 1, {}},
      {"a_length_named_twice_is_a_list",
       {"Content-Length: 5\r\n", "content-length: 5\r\n", "\r\n"},
       2,
       {}},
      {"chunked_last_of_the_codings",
       {"Transfer-Encoding: gzip\r\n", "TRANSFER-ENCODING: Chunked, \r\n", "\r\n"},
       2,
       {"", std::nullopt, std::nullopt, std::nullopt, true}},
      {"chunked_before_another_coding",
       {"Transfer-Encoding: chunked, gzip\r\n", "Content-Length: 5\r\n", "\r\n"},
       2,
       {}},
      {"a_header_named_like_a_status_line",
       {"HTTP/1.1: x\r\n", "Content-Type: text/html\r\n", "\r\n"},
       2,
       {"text/html", std::nullopt, std::nullopt, std::nullopt, false}},
      {"trailer_after_the_end",
       {"Content-Length: 5\r\n", "\r\n", "Content-Length: 9\r\n", " \r\n", "\r\n"},
       1,
       {"", 5, std::nullopt, std::nullopt, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadReader reader;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(reader.add(c.lines[i]), i == c.end) << "line " << i;
    EXPECT_TRUE(reader.ended());
    EXPECT_EQ(reader.fields(), c.fields);
  }
}

TEST(HttpHead, DecimalIsAWholeUnsignedNumber) {
  // Only plain digits that fit uint64 are read: 2^64 − 1 reads, one more gives nullopt, and so do
  // signs, spaces, hex and empty text.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"1048576", 1048576},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(decimal(text), value) << text;
}

TEST(HttpHead, ContentRangesAreReadOnlyInTheirByteForm) {
  // Only "bytes first-last/total" with one space is read, with bytes in any case, first ≤ last,
  // and last below the total, or * for an unknown total. A last of uint64 max can never be below a
  // total, so it is refused.
  const std::pair<std::string, std::optional<ContentRange>> cases[] = {
      {"bytes 40000-99999/100000", ContentRange{40000, 99999, 100000}},
      {"bytes 0-0/1", ContentRange{0, 0, 1}},
      {"bytes 5-9/*", ContentRange{5, 9, std::nullopt}},
      {"Bytes 500-999/1000", ContentRange{500, 999, 1000}},
      {"BYTES 0-49/50", ContentRange{0, 49, 50}},
      {"bytes 0-18446744073709551614/18446744073709551615",
       ContentRange{0, 18446744073709551614ULL, 18446744073709551615ULL}},
      {"bytes 0-18446744073709551615/0", std::nullopt},
      {"bytes 0-18446744073709551615/18446744073709551615", std::nullopt},
      {"bytes 0-99/50", std::nullopt},
      {"bytes 0-50/50", std::nullopt},
      {"bytes  0-9/10", std::nullopt},
      {"bytes9-5/10", std::nullopt},
      {"bytes 9-5/10", std::nullopt},
      {"bytes 100-x/1000", std::nullopt},
      {"bytes 1-2/", std::nullopt},
      {"bytes 1-2", std::nullopt},
      {"bytes */100", std::nullopt},
      {"items 100-999/1000", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, range] : cases)
    EXPECT_EQ(parse_content_range(text), range) << text;

  EXPECT_EQ(unsatisfied_range_length("bytes */500"), 500u);
  EXPECT_EQ(unsatisfied_range_length("Bytes */500"), 500u);
  EXPECT_EQ(unsatisfied_range_length("bytes 0-1/500"), std::nullopt);
  EXPECT_EQ(unsatisfied_range_length("bytes */"), std::nullopt);
}

TEST(HttpHead, OnlyAStatusLineIsAStatusLine) {
  // HTTP in any case, a version of one digit with an optional .digit, one space, then exactly
  // three digits followed by a space or the end of the line.
  const std::pair<std::string, bool> cases[] = {
      {"HTTP/1.1 200 OK\r\n", true},
      {"HTTP/1.0 302 Found\n", true},
      {"HTTP/2 206 \r\n", true},
      {"http/1.1 200", true},
      {"HTTP/1.1 200OK\r\n", false},
      {"HTTP/1.1: x\r\n", false},
      {"HTTP/1.1 20 OK\r\n", false},
      {"HTTP/11 200 OK\r\n", false},
      {"HTTP/ 200 OK\r\n", false},
      {"HTTP/1.1\r\n", false},
      {"Content-Type: text/html\r\n", false},
      {"\r\n", false},
  };
  for (const auto& [line, status_line] : cases)
    EXPECT_EQ(is_status_line(line), status_line) << line;
}

TEST(HttpHead, OnlyHtmlIsAWebPage) {
  // The media type before any parameters, trimmed and compared in any case, must be exactly
  // text/html.
  const std::pair<std::string, bool> cases[] = {
      {"text/html", true},
      {"Text/HTML; charset=utf-8", true},
      {"text/html ;q=1", true},
      {"text/htmlx", false},
      {"video/mp4", false},
      {"application/xhtml+xml", false},
      {"", false},
  };
  for (const auto& [type, page] : cases)
    EXPECT_EQ(is_web_page(type), page) << type;
}

}  // namespace
}  // namespace harvio::http
