/*
 * Tests the Zoom-side encodings: base64, form encoding and decoding, reading the OAuth callback
 * target against an expected state, mapping a meeting file to a catalogue row, and formatting a
 * date.
 */
#include <gtest/gtest.h>

#include "zoom/api.hpp"
#include "zoom/form.hpp"
#include "zoom/oauth.hpp"

namespace harvio::zoom {
namespace {

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"id:sec ret", "aWQ6c2VjIHJldA=="},
      {std::string_view("\xff\xfe\x00", 3), "//4A"},
      {"\xc3\xbc:\xc3\xa9", "w7w6w6k="},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(base64_encode(input), expected) << input;
  auto long_text = base64_encode(std::string(100, 'x'));
  // 100 bytes make 34 groups of three with the last one padded, so 34 × 4 = 136 characters, all on
  // one line.
  EXPECT_EQ(long_text.size(), 136u);
  EXPECT_EQ(long_text.find('\n'), std::string::npos);
}

TEST(FormEncoding, SerialisesAsTheUrlStandardSays) {
  // Unlike url_encode, form encoding turns a space into + and escapes ~, while it keeps * as it
  // is.
  EXPECT_EQ(form_urlencode({{"grant_type", "authorization_code"},
                            {"redirect_uri", "http://localhost:57351/oauth/callback"},
                            {"x", "a b*-._~+&=é"}}),
            "grant_type=authorization_code&redirect_uri=http%3A%2F%2Flocalhost%3A57351%2Foauth%"
            "2Fcallback&x=a+b*-._%7E%2B%26%3D%C3%A9");
  EXPECT_EQ(form_urlencode({}), "");
  // An empty name and an empty value still produce the = between them.
  EXPECT_EQ(form_urlencode({{"", ""}}), "=");
}

TEST(FormEncoding, ParsesAsTheUrlStandardSays) {
  auto fields = form_urldecode("a=1&&b=x+y%2B%41&c&=v&d=%zz&e=%C3%A9%FF&a=2");
  // Empty pieces from && are dropped, and a piece without = gets an empty value. A bad escape such
  // as %zz stays literal, an invalid byte becomes the replacement character, and a repeated name
  // keeps both entries in order.
  const FormFields expected = {{"a", "1"},   {"b", "x y+A"},         {"c", ""}, {"", "v"},
                               {"d", "%zz"}, {"e", "é\xEF\xBF\xBD"}, {"a", "2"}};
  EXPECT_EQ(fields, expected);
}

TEST(CallbackTarget, CodeWinsOverErrorAndTheStateMustMatch) {
  using Kind = CallbackOutcome::Kind;
  struct Case {
    std::string target;
    CallbackOutcome outcome;
  };
  // A code beats an error in any order, the last of repeated codes wins, and the fragment is cut
  // off before reading. An error shows its description when one is given, otherwise its own value.
  // Every other target waits: a missing, wrong, empty or doubled state, an error_description
  // alone, or parameters found only after #.
  const Case cases[] = {
      {"/oauth/callback?code=abc&state=S", {Kind::code, "abc"}},
      {"/?state=S&code=abc&error=denied", {Kind::code, "abc"}},
      {"/x?code=&state=S", {Kind::code, ""}},
      {"/x?code=1&code=2&state=S", {Kind::code, "2"}},
      {"/x?code=a%2Fb%20c&state=S#frag", {Kind::code, "a/b c"}},
      {"/x?error=access_denied&error_description=User+said+no&state=S",
       {Kind::error, "User said no"}},
      {"/x?error=access_denied&state=S", {Kind::error, "access_denied"}},
      {"/x?error_description=only&state=S", {Kind::waiting, ""}},
      {"/favicon.ico", {Kind::waiting, ""}},
      {"/", {Kind::waiting, ""}},
      {"/oauth/callback", {Kind::waiting, ""}},
      {"/x?code=abc", {Kind::waiting, ""}},
      {"/x?code=abc&state=other", {Kind::waiting, ""}},
      {"/x?error=denied&state=", {Kind::waiting, ""}},
      {"/x?code=abc&state=S&state=T", {Kind::waiting, ""}},
      {"/x#?code=abc&state=S", {Kind::waiting, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(read_callback_target(c.target, "S"), c.outcome);
  }
}

TEST(RecordingRow, MapsAMeetingFileToACatalogueRow) {
  ZoomMeetingRecord meeting{123, "Topic", "host", "2026-02-01T10:00:00Z", 42, std::nullopt};
  ZoomRecordingFile with_id{"f-1", "MP4", 2048, "https://d/1", "2026-02-01T10:05:00Z", "rt"};
  ZoomRecordingFile bare{std::nullopt, "MP4", std::nullopt, "https://d/2", std::nullopt, "audio"};
  ZoomRecordingFile empty_id{"", "TXT", 1, "u", std::nullopt, "chat"};

  auto first = recording_row(meeting, with_id, 0);
  // With a file id, the row takes that id together with the file's own start time and size.
  EXPECT_EQ(first.id, "f-1");
  EXPECT_EQ(first.meeting_id, "123");
  EXPECT_EQ(first.meeting_name, "Topic");
  EXPECT_EQ(first.host, "host");
  EXPECT_EQ(first.start_time, "2026-02-01T10:05:00Z");
  EXPECT_EQ(first.duration, 42);
  EXPECT_EQ(first.file_size, 2048);
  EXPECT_EQ(first.recording_type, "rt");
  EXPECT_EQ(first.download_status, "pending");
  EXPECT_EQ(first.download_progress, 0.0);
  EXPECT_FALSE(first.local_path);
  EXPECT_EQ(first.download_url, "https://d/1");

  auto second = recording_row(meeting, bare, 1);
  // Without a file id, the row id joins the meeting id, the lowercased file type and the index.
  // Start time and size fall back to the meeting's time and 0, and an empty id is kept as it is.
  EXPECT_EQ(second.id, "123_mp4_1");
  EXPECT_EQ(second.start_time, "2026-02-01T10:00:00Z");
  EXPECT_EQ(second.file_size, 0);
  EXPECT_EQ(recording_row(meeting, empty_id, 2).id, "");

  ZoomMeetingRecord big{18446744073709551615u, "t", "h", "s", 0, std::nullopt};
  // The meeting id is written as an unsigned 64-bit number, up to its largest value.
  EXPECT_EQ(recording_row(big, bare, 0).meeting_id, "18446744073709551615");
}

TEST(DateFormat, WritesYearMonthDay) {
  using namespace std::chrono;
  EXPECT_EQ(format_date(sys_days(2026y / March / 1)), "2026-03-01");
  // The year is zero-padded to four digits.
  EXPECT_EQ(format_date(sys_days(999y / December / 31)), "0999-12-31");
}

}  // namespace
}  // namespace harvio::zoom
