#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace harvio::zoom {

// The answers of Zoom's token endpoint and recordings list, as read. They are
// never written or stored; callers take what they need from them.
//
// Reading rules: keys match field names exactly; other keys are skipped; a
// required field that is missing or null fails the reading, an optional one
// is then absent; a key that occurs twice in one object fails the reading;
// integers must be plain JSON integers (no fraction, no exponent) within the
// field's range; the body holds exactly one JSON value. A reading yields the
// whole record or a failure whose text names the record ("struct ...").
//
// Memory: a skipped value is never built. Repeats are looked for among the
// keys that are read (a skipped key may repeat), and every value, skipped or
// not, counts towards json::max_depth. When a body has several faults, a
// fault of the text (its syntax, its depth, a repeated key) wins over a fault
// of a record, and of those the first one found in the text is answered.

struct ZoomTokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;  // seconds
  std::optional<std::string> scope;

  // The Unix time at which the access token expires when the answer was read
  // at `now`, held within the 64-bit range whatever expires_in says.
  std::int64_t expires_at(std::int64_t now) const;

  bool operator==(const ZoomTokenResponse&) const = default;
};

struct ZoomRecordingFile {
  std::optional<std::string> id;
  std::string file_type;
  std::optional<std::int64_t> file_size;  // bytes
  std::string download_url;
  std::optional<std::string> recording_start;
  std::string recording_type;

  bool operator==(const ZoomRecordingFile&) const = default;
};

struct ZoomMeetingRecord {
  std::uint64_t id = 0;
  std::string topic;
  std::string host_id;
  std::string start_time;
  std::int32_t duration = 0;  // minutes
  std::optional<std::vector<ZoomRecordingFile>> recording_files;

  bool operator==(const ZoomMeetingRecord&) const = default;
};

struct ZoomListRecordingsResponse {
  std::optional<std::string> next_page_token;
  std::optional<std::vector<ZoomMeetingRecord>> meetings;

  bool operator==(const ZoomListRecordingsResponse&) const = default;
};

// Each reads the complete body of one answer.
Result<ZoomTokenResponse> read_token_response(std::string_view body);
Result<ZoomListRecordingsResponse> read_recordings_page(std::string_view body);

// What a listing page holds beside its meetings.
struct ListedPage {
  std::optional<std::string> next_page_token;
  bool meetings_listed = false;  // "meetings" held an array
  std::size_t files = 0;         // the files of all its meetings, kept or not

  bool operator==(const ListedPage&) const = default;
};

using MeetingSink = std::function<void(ZoomMeetingRecord&&)>;

// Reads a listing page meeting by meeting, so that the page is never held
// whole: `on_meeting` gets each meeting as soon as it has been read, with the
// page's first `kept_files` files in their meetings; the files after those
// are read, checked and counted, but dropped. When the reading fails, the
// meetings handed on belong to a page that is refused.
Result<ListedPage> read_recordings_page(std::string_view body, const MeetingSink& on_meeting,
                                        std::size_t kept_files);

// What the failure texts of the token and listing calls show for a body
// whose reading failed with `reading_error`: "recursion limit exceeded" for a
// text nested too deep, else "error decoding response body".
std::string_view body_fault(std::string_view reading_error);

}  // namespace harvio::zoom
