// The readers of a listing page and of a token answer agree with the
// library's plain tree of the body: a body that is one JSON value with no NUL
// byte, no key twice in an object and at most json::max_depth levels, whose
// fields have the kinds and ranges of the records, is read, and whatever is
// read holds the tree's values (a negative file_size may be read as unknown
// or 0). Input: the body; both readers read every input.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "invariant.hpp"
#include "json_reference.hpp"
#include "zoom/records.hpp"

namespace {

using harvio::fuzz::broken;
using harvio::fuzz::expect;
using Json = nlohmann::ordered_json;

// The member `key` of an object, unless it is missing or null.
const Json* present(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  // Missing and null are treated alike. The pointer refers into object and lives only as long as
  // it does.
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// A missing member, a null or a string fits; a number or any other kind does not.
bool optional_text_fits(const Json& object, std::string_view key) {
  const auto* value = present(object, key);
  return value == nullptr || value->is_string();
}

// For a required text, missing or null does not fit.
bool text_fits(const Json& object, std::string_view key) {
  const auto* value = present(object, key);
  return value != nullptr && value->is_string();
}

template <class Int>
bool in_range(const Json& value) {
  // Unsigned JSON integers are checked as uint64 and signed ones as int64. So -1 fits int64 but
  // not uint64, and 2^63 fits uint64 but not int64. Floats and non-numbers never fit.
  if (value.is_number_unsigned())
    return std::in_range<Int>(value.get<std::uint64_t>());
  return value.is_number_integer() && std::in_range<Int>(value.get<std::int64_t>());
}

template <class Int>
bool integer_fits(const Json& object, std::string_view key, bool optional) {
  const auto* value = present(object, key);
  // A missing or null member fits exactly when optional is true.
  return value == nullptr ? optional : in_range<Int>(*value);
}

bool file_fits(const Json& file) {
  // Of a file's fields, only file_type, download_url and recording_type are required.
  return file.is_object() && optional_text_fits(file, "id") && text_fits(file, "file_type") &&
         integer_fits<std::int64_t>(file, "file_size", true) && text_fits(file, "download_url") &&
         optional_text_fits(file, "recording_start") && text_fits(file, "recording_type");
}

template <class Fits>
bool list_fits(const Json& object, std::string_view key, Fits fits) {
  const auto* list = present(object, key);
  // An absent or null list fits. A present list must be an array whose every element fits, so an
  // empty array fits.
  if (list == nullptr)
    return true;
  return list->is_array() && std::ranges::all_of(*list, fits);
}

bool meeting_fits(const Json& meeting) {
  // id and duration are required, and their ranges differ: duration must fit int32.
  return meeting.is_object() && integer_fits<std::uint64_t>(meeting, "id", false) &&
         text_fits(meeting, "topic") && text_fits(meeting, "host_id") &&
         text_fits(meeting, "start_time") &&
         integer_fits<std::int32_t>(meeting, "duration", false) &&
         list_fits(meeting, "recording_files", file_fits);
}

bool page_fits(const Json& page) {
  return page.is_object() && optional_text_fits(page, "next_page_token") &&
         list_fits(page, "meetings", meeting_fits);
}

bool token_fits(const Json& token) {
  return token.is_object() && text_fits(token, "access_token") &&
         text_fits(token, "refresh_token") &&
         integer_fits<std::int64_t>(token, "expires_in", false) &&
         optional_text_fits(token, "scope");
}

// The values below are what a reader must have read: a field of another
// kind gives none, which no read value equals.
std::optional<std::string> optional_text(const Json& object, std::string_view key) {
  const auto* value = present(object, key);
  return value == nullptr || !value->is_string() ? std::nullopt
                                                 : std::optional(value->get<std::string>());
}

std::optional<std::string> text(const Json& object, std::string_view key) {
  return optional_text(object, key);
}

template <class Int>
std::optional<Int> integer(const Json& object, std::string_view key) {
  const auto* value = present(object, key);
  // A float, a non-number or a value outside Int's range gives nullopt, so get<Int> runs only on a
  // value that fits.
  return value == nullptr || !in_range<Int>(*value) ? std::nullopt
                                                    : std::optional(value->get<Int>());
}

bool same_size(const std::optional<std::int64_t>& read, const Json& file) {
  // With no file_size, nothing may be read.
  if (present(file, "file_size") == nullptr)
    return !read;
  const auto size = integer<std::int64_t>(file, "file_size");
  // A size that is no int64 integer must read as nothing, and 0 or more must match exactly. A
  // negative size such as -5 may be read as unknown, as 0 or as -5.
  if (!size || *size >= 0)
    return read == size;
  return !read || *read == 0 || *read == *size;
}

bool same_file(const harvio::zoom::ZoomRecordingFile& read, const Json& file) {
  return file.is_object() && read.id == optional_text(file, "id") &&
         read.file_type == text(file, "file_type") && same_size(read.file_size, file) &&
         read.download_url == text(file, "download_url") &&
         read.recording_start == optional_text(file, "recording_start") &&
         read.recording_type == text(file, "recording_type");
}

template <class Record, class Same>
bool same_list(const std::optional<std::vector<Record>>& read, const Json& object,
               std::string_view key, Same same) {
  const auto* list = present(object, key);
  // Both absent agree, and one absent with the other present disagrees.
  if (list == nullptr || !read)
    return list == nullptr && !read;
  // A present list that is no array never matches. Otherwise elements are compared in order, and
  // the counts must be equal.
  if (!list->is_array() || list->size() != read->size())
    return false;
  for (std::size_t i = 0; i < read->size(); ++i) {
    if (!same((*read)[i], (*list)[i]))
      return false;
  }
  return true;
}

bool same_meeting(const harvio::zoom::ZoomMeetingRecord& read, const Json& meeting) {
  return meeting.is_object() && read.id == integer<std::uint64_t>(meeting, "id") &&
         read.topic == text(meeting, "topic") && read.host_id == text(meeting, "host_id") &&
         read.start_time == text(meeting, "start_time") &&
         read.duration == integer<std::int32_t>(meeting, "duration") &&
         same_list(read.recording_files, meeting, "recording_files", same_file);
}

bool same_page(const harvio::zoom::ZoomListRecordingsResponse& read, const Json& page) {
  return read.next_page_token == optional_text(page, "next_page_token") &&
         same_list(read.meetings, page, "meetings", same_meeting);
}

bool same_token(const harvio::zoom::ZoomTokenResponse& read, const Json& token) {
  return read.access_token == text(token, "access_token") &&
         read.refresh_token == text(token, "refresh_token") &&
         read.expires_in == integer<std::int64_t>(token, "expires_in") &&
         read.scope == optional_text(token, "scope");
}

// Reads `body` with `read` and holds the outcome against the tree.
template <class Read, class Fits, class Same>
void check(std::string_view record, std::string_view body, Read read, Fits fits, Same same) {
  using Outcome = harvio::fuzz::ReferenceReading::Outcome;
  // This is the reading with repeated keys refused. Only a body passing it, and fitting the
  // record, must be read.
  const auto strict = harvio::fuzz::reference_reading(body, harvio::fuzz::Repeated::refuse);
  const auto read_record = read(body);
  // A body the strict reading refuses, for example one with a repeated key, may still be read.
  // Only the other direction is required.
  if (strict.outcome == Outcome::value && fits(strict.value) && !read_record)
    broken(fmt::format("a body that fits {} is read", record), read_record.error());
  if (!read_record)
    return;
  // Whatever is read must come from a body the library accepts whole and that holds no NUL. accept
  // reports this without throwing.
  expect(body.find('\0') == std::string_view::npos && Json::accept(body.begin(), body.end()),
         fmt::format("a {} is read only from JSON", record));
  // The tree is parsed again plainly, because a read body may be one the strict reading refused,
  // so strict.value can be empty.
  expect(same(*read_record, Json::parse(body.begin(), body.end())),
         fmt::format("a {} holds the body's values", record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = harvio::fuzz::text_of(data, size);
  // The lambda calls read_recordings_page with the body alone.
  const auto read_page = [](std::string_view text) {
    return harvio::zoom::read_recordings_page(text);
  };
  // Both readers see every input, and the first broken rule in either aborts the run.
  check("listing page", body, read_page, page_fits, same_page);
  check("token answer", body, harvio::zoom::read_token_response, token_fits, same_token);
  return 0;
}
