#pragma once

#include <cstdint>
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

// What the failure texts of the token and listing calls show for a body
// whose reading failed with `reading_error`: "recursion limit exceeded" for a
// text nested too deep, else "error decoding response body".
std::string_view body_fault(std::string_view reading_error);

}  // namespace harvio::zoom
