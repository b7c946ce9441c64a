/*
 * These tests feed JSON bodies to read_token_response and read_recordings_page and check what each
 * returns: the filled record, or an error text that names the field and the record. They cover
 * which values are accepted and which are refused, duplicate and unknown keys, trailing input, and
 * nesting depth. They also cover the form of read_recordings_page that hands each meeting to a
 * callback under a file limit, and how body_fault turns an error text into the fault to report.
 */
#include "zoom/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace harvio::zoom {
namespace {

using ::testing::HasSubstr;

// ZoomTokenResponse compares in the order access token, refresh token, expires_in, scope.
// token_type and the nested "extra" value are skipped without being checked.
TEST(TokenResponseReader, ReadsFieldsSkipsOtherKeysAndTreatsNullScopeAsAbsent) {
  auto full = read_token_response(
      R"({"access_token":"a","token_type":"bearer","refresh_token":"r","expires_in":3599,)"
      R"("scope":"s","extra":{"nested":[1,{"x":null}]}})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(*full, (ZoomTokenResponse{"a", "r", 3599, "s"}));

  // Surrounding whitespace is accepted. An empty refresh_token and a negative expires_in are both
  // valid, and scope may be left out.
  auto no_scope =
      read_token_response(R"( {"expires_in":-1,"refresh_token":"","access_token":"a"} )");
  ASSERT_TRUE(no_scope) << no_scope.error();
  EXPECT_EQ(no_scope->expires_in, -1);
  EXPECT_EQ(no_scope->refresh_token, "");
  EXPECT_FALSE(no_scope->scope);

  // expires_in reaches the signed 64-bit maximum, and a null scope reads as absent, just as a
  // missing one does.
  auto null_scope = read_token_response(
      R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775807,"scope":null})");
  ASSERT_TRUE(null_scope) << null_scope.error();
  EXPECT_EQ(null_scope->expires_in, 9223372036854775807);
  EXPECT_FALSE(null_scope->scope);
}

TEST(TokenResponseReader, RefusesWhatIsNotAWholeTokenAnswer) {
  // Each body breaks exactly one rule. expires_in must be a whole number that fits in 64 bits, not
  // a string, a float, an exponent form, 2^63 or a bool. refresh_token must be present and not
  // null. scope must be a string. A read key may appear only once, even when its first value is
  // null. Nothing may follow the object, and the top level must be an object.
  const char* bodies[] = {
      R"({"access_token":"a","refresh_token":"r","expires_in":"3599"})",
      R"({"access_token":"a","refresh_token":"r","expires_in":3599.0})",
      R"({"access_token":"a","refresh_token":"r","expires_in":3.599e3})",
      R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775808})",
      R"({"access_token":"a","refresh_token":"r","expires_in":true})",
      R"({"access_token":"a","expires_in":3599})",
      R"({"access_token":"a","refresh_token":null,"expires_in":3599})",
      R"({"access_token":"a","refresh_token":"r","expires_in":3599,"scope":5})",
      R"({"access_token":"a","access_token":"b","refresh_token":"r","expires_in":1})",
      R"({"access_token":null,"access_token":"b","refresh_token":"r","expires_in":1})",
      R"({"access_token":"a","refresh_token":"r","expires_in":1} {})",
      R"(["a","r",1,null])",
      "not json",
      "",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(read_token_response(body));
  }
}

// The error text names both the missing field and the record type, so a caller can log it without
// more context.
TEST(TokenResponseReader, FailureTextNamesTheRecord) {
  auto missing = read_token_response(R"({"access_token":"a","expires_in":1})");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("refresh_token"));
  EXPECT_THAT(missing.error(), HasSubstr("struct ZoomTokenResponse"));
}

// An empty object is valid. An absent field stays distinct from an empty string or an empty array.
TEST(RecordingsPageReader, ReadsEmptyAndPresentFieldsAsTheyAre) {
  auto empty = read_recordings_page("{}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_FALSE(empty->next_page_token);
  EXPECT_FALSE(empty->meetings);

  auto present = read_recordings_page(R"({"next_page_token":"","meetings":[]})");
  ASSERT_TRUE(present) << present.error();
  EXPECT_EQ(present->next_page_token, "");
  ASSERT_TRUE(present->meetings);
  EXPECT_TRUE(present->meetings->empty());
}

TEST(RecordingsPageReader, ReadsMeetingsAndFilesWithTheirOptionalFields) {
  // The page uses the full range of each type: id up to 2^64-1, a negative duration, and a topic
  // whose spaces are kept. Keys match case-sensitively, so "Topic" is skipped beside "topic". A
  // null optional file field, or a null recording_files, reads as absent, while [] reads as
  // present and empty.
  auto page = read_recordings_page(R"({
    "page_size": 30, "next_page_token": "tok",
    "meetings": [
      {"uuid": "u==", "id": 18446744073709551615, "topic": " Weekly ", "host_id": "h1",
       "start_time": "2026-02-01T10:00:00Z", "duration": -5, "Topic": "skipped",
       "recording_files": [
         {"id": "f1", "file_type": "MP4", "file_size": 1024, "download_url": "https://d/1",
          "recording_start": "2026-02-01T10:01:00Z", "recording_type": "shared_screen"},
         {"id": null, "file_type": "TXT", "file_size": null, "download_url": "https://d/2",
          "recording_type": "chat_file"}
       ]},
      {"id": 7, "topic": "", "host_id": "", "start_time": "", "duration": 2147483647,
       "recording_files": null},
      {"id": 8, "topic": "t", "host_id": "h", "start_time": "s", "duration": 0,
       "recording_files": []}
    ]})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->next_page_token, "tok");
  ASSERT_TRUE(page->meetings);
  ASSERT_EQ(page->meetings->size(), 3u);
  const auto& first = (*page->meetings)[0];
  EXPECT_EQ(first.id, 18446744073709551615u);
  EXPECT_EQ(first.topic, " Weekly ");
  EXPECT_EQ(first.duration, -5);
  ASSERT_TRUE(first.recording_files);
  ASSERT_EQ(first.recording_files->size(), 2u);
  EXPECT_EQ((*first.recording_files)[0],
            (ZoomRecordingFile{"f1", "MP4", 1024, "https://d/1", "2026-02-01T10:01:00Z",
                               "shared_screen"}));
  EXPECT_EQ((*first.recording_files)[1],
            (ZoomRecordingFile{std::nullopt, "TXT", std::nullopt, "https://d/2", std::nullopt,
                               "chat_file"}));
  EXPECT_FALSE((*page->meetings)[1].recording_files);
  ASSERT_TRUE((*page->meetings)[2].recording_files);
  EXPECT_TRUE((*page->meetings)[2].recording_files->empty());
}

TEST(RecordingsPageReader, OneBadMeetingOrFileFailsTheWholePage) {
  // Builds a page with a valid first meeting followed by the given fields. A refusal then shows
  // that a good meeting earlier on the page does not save it.
  auto meeting = [](std::string fields) {
    return R"({"meetings":[{"id":1,"topic":"ok","host_id":"h","start_time":"s","duration":1},)"
           R"({)" +
           fields + R"(}]})";
  };
  const std::string file_ok = R"("file_type":"MP4","download_url":"u","recording_type":"r")";
  // Nests one file in an otherwise valid second meeting, so only the file's fields decide the
  // outcome.
  auto with_file = [&](std::string file) {
    return meeting(R"("id":2,"topic":"t","host_id":"h","start_time":"s","duration":1,)"
                   R"("recording_files":[{)" +
                   file + "}]");
  };
  // id must be a non-negative integer below 2^64 and duration must fit in 32 bits signed. A
  // duplicate topic is refused. "Topic" leaves topic missing. recording_files must be an array.
  // download_url is required and not null, file_size must be whole, and a file id must be a
  // string.
  const std::string bodies[] = {
      meeting(R"("id":-1,"topic":"t","host_id":"h","start_time":"s","duration":1)"),
      meeting(
          R"("id":18446744073709551616,"topic":"t","host_id":"h","start_time":"s","duration":1)"),
      meeting(R"("id":"2","topic":"t","host_id":"h","start_time":"s","duration":1)"),
      meeting(R"("id":2,"topic":"t","host_id":"h","start_time":"s","duration":2147483648)"),
      meeting(R"("id":2,"topic":"t","host_id":"h","start_time":"s","duration":-2147483649)"),
      meeting(R"("id":2,"topic":"t","topic":"u","host_id":"h","start_time":"s","duration":1)"),
      meeting(R"("id":2,"Topic":"t","host_id":"h","start_time":"s","duration":1)"),
      meeting(
          R"("id":2,"topic":"t","host_id":"h","start_time":"s","duration":1,"recording_files":{})"),
      with_file(R"("file_type":"MP4","recording_type":"r")"),
      with_file(R"("file_type":"MP4","download_url":null,"recording_type":"r")"),
      with_file(file_ok + R"(,"file_size":1.5)"),
      with_file(file_ok + R"(,"id":12)"),
      R"({"meetings":{}})",
      R"({"meetings":[5]})",
      R"({"next_page_token":1})",
      R"({} {})",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(read_recordings_page(body));
  }
  // Confirms the wrapper is valid with a well-formed file, so each refusal above comes from the
  // changed field alone.
  EXPECT_TRUE(read_recordings_page(with_file(file_ok)));
}

TEST(RecordingsPageReader, FaultsNameTheFieldAndTheRecord) {
  // The expected texts show that faults are reported in reading order. The wrong type of id is
  // reported before the missing host_id, and the duplicate file_size before any of the meeting's
  // missing fields, since a missing field can only be found when its object closes.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"meetings":[5]})", "invalid type: integer, expected struct ZoomMeetingRecord"},
      {R"({"meetings":[[]]})", "invalid type: array, expected struct ZoomMeetingRecord"},
      {R"({"meetings":{}})",
       "invalid type: object, expected a sequence for field `meetings` in struct "
       "ZoomListRecordingsResponse"},
      {R"({"next_page_token":[1]})",
       "invalid type: array, expected a string for field `next_page_token` in struct "
       "ZoomListRecordingsResponse"},
      {R"({"meetings":[{"id":1}]})", "missing field `topic` in struct ZoomMeetingRecord"},
      {R"({"meetings":[{"id":{},"topic":"t"}]})",
       "invalid type: object, expected an integer from 0 to 18446744073709551615 for field `id` "
       "in struct ZoomMeetingRecord"},
      {R"({"meetings":[{"id":1,"topic":"","host_id":"","start_time":"","duration":2147483648}]})",
       "invalid value: integer `2147483648`, expected an integer from -2147483648 to 2147483647 "
       "for field `duration` in struct ZoomMeetingRecord"},
      {R"({"meetings":[{"recording_files":[{"file_size":1,"file_size":2}]}]})",
       "duplicate field `file_size`"},
      {R"([])", "invalid type: array, expected struct ZoomListRecordingsResponse"},
  };
  for (const auto& [body, fault] : cases) {
    SCOPED_TRACE(body);
    auto page = read_recordings_page(body);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), fault);
  }
}

// The duplicate check covers only keys that are read. Repeated keys inside a skipped value
// ("extra", "status") or repeats of a skipped key ("x", "uuid") are accepted.
TEST(RecordsReader, SkipsWhatItDoesNotReadWithoutLookingForRepeatsInIt) {
  // Repeats inside a value that is not read, or of a key that is not read.
  auto token = read_token_response(
      R"({"extra":{"a":1,"a":[2]},"x":0,"x":1,"access_token":"a","refresh_token":"r",)"
      R"("expires_in":1})");
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(token->access_token, "a");
  auto page = read_recordings_page(
      R"({"meetings":[{"uuid":"u","uuid":"v","id":1,"topic":"t","host_id":"h","start_time":"s",)"
      R"("duration":1,"recording_files":[{"file_type":"MP4","download_url":"u",)"
      R"("recording_type":"r","status":{"s":1,"s":2}}]}]})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ((*page->meetings)[0].recording_files->size(), 1u);
}

TEST(RecordsReader, AnythingAfterTheValueIsRefusedANulByteIncluded) {
  using namespace std::string_literals;
  const std::string token = R"({"access_token":"a","refresh_token":"r","expires_in":1})";
  // The std::string literals keep the NUL byte in the length, so the reader must look at every
  // byte after the value rather than stop at the first NUL.
  for (const std::string& after : {"\0"s, "\0xyz"s, " \0{\"a\":2}"s}) {
    EXPECT_FALSE(read_token_response(token + after));
    EXPECT_FALSE(read_recordings_page("{}" + after));
  }
  // A leading UTF-8 byte order mark is allowed before the value.
  EXPECT_TRUE(read_recordings_page("\xEF\xBB\xBF{}"));
}

TEST(RecordingsPageReader, HandsOnEachMeetingWithThePagesFirstFilesAndCountsTheRest) {
  // Files may come before the meeting's own fields.
  const std::string file = R"({"file_type":"MP4","download_url":"u","recording_type":"r"})";
  // Both meetings hold two files each, four in all, and in the first meeting the files come before
  // its own fields.
  const std::string body = R"({"meetings":[{"recording_files":[)" + file + "," + file +
                           R"(],"id":1,"topic":"a","host_id":"h","start_time":"s","duration":1},)"
                           R"({"id":2,"topic":"b","host_id":"h","start_time":"s","duration":1,)"
                           R"("recording_files":[)" +
                           file + "," + file + R"(]}],"next_page_token":"n"})";
  std::vector<ZoomMeetingRecord> meetings;
  // With a limit of 3, the first meeting keeps both of its files and the second keeps only 3 - 2 =
  // 1. The expected 4 in the result matches the four files the page holds in all.
  auto page = read_recordings_page(
      body, [&](ZoomMeetingRecord&& meeting) { meetings.push_back(std::move(meeting)); }, 3);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(*page, (ListedPage{"n", true, 4}));
  ASSERT_EQ(meetings.size(), 2u);
  EXPECT_EQ(meetings[0].topic, "a");
  EXPECT_EQ(meetings[0].recording_files->size(), 2u);
  EXPECT_EQ(meetings[1].id, 2u);
  EXPECT_EQ(meetings[1].recording_files->size(), 1u);
}

// An object whose first key, skipped, holds `depth` arrays one inside the
// other, and whose other keys are `fields`.
std::string object_with_deep_key(int depth, std::string_view fields) {
  // For a depth of 2 with fields f, this gives {"skipped":[[]],f}.
  std::string text = R"({"skipped":)";
  text.append(depth, '[').append(depth, ']').append(",").append(fields).append("}");
  return text;
}

// The record's own object counts as level 1, so 127 nested arrays reach level 128 and are read,
// while 128 arrays reach level 129 and are refused. Depth 100000 checks that the refusal comes
// before the input can exhaust the stack.
TEST(DeepAnswers, AreRefusedWhileReadWithTheirOwnDetail) {
  const std::string token_fields = R"("access_token":"a","refresh_token":"r","expires_in":1)";
  const std::string page_fields = R"("next_page_token":"","meetings":[])";
  // The record itself is the first level: 127 more reach the limit of 128.
  for (int depth : {127, 128, 100000}) {
    SCOPED_TRACE(depth);
    const auto token = read_token_response(object_with_deep_key(depth, token_fields));
    const auto page = read_recordings_page(object_with_deep_key(depth, page_fields));
    if (depth == 127) {
      EXPECT_TRUE(token) << token.error();
      EXPECT_TRUE(page) << page.error();
      continue;
    }
    ASSERT_FALSE(token);
    ASSERT_FALSE(page);
    EXPECT_EQ(token.error(), "recursion limit exceeded");
    EXPECT_EQ(page.error(), "recursion limit exceeded");
    // body_fault passes the depth fault through unchanged. The truncated "[" is a plain syntax
    // error and is reported in the generic form instead.
    EXPECT_EQ(body_fault(page.error()), "recursion limit exceeded");
  }
  EXPECT_EQ(body_fault(read_recordings_page("[").error()), "error decoding response body");
}

}  // namespace
}  // namespace harvio::zoom
