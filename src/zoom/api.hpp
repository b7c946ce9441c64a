#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.hpp"
#include "http/client.hpp"
#include "support/result.hpp"
#include "zoom/endpoints.hpp"
#include "zoom/records.hpp"
#include "zoom/request_rules.hpp"

namespace harvio::zoom {

// Token endpoint. Both calls make a client of their own, authenticate the
// OAuth application with Basic authorisation and send a form-encoded POST to
// "/oauth/token" of the OAuth host. They store, log and retry nothing.
// Failure texts:
//   "Network request failed: error sending request for url (ADDRESS)"
//   "Zoom Token exchange returned status 400 Bad Request: BODY"
//   "Failed to parse token response: error decoding response body"
//   "Failed to parse token response: recursion limit exceeded"
// and for the refresh
//   "Token refresh request failed: error sending request for url (ADDRESS)"
//   "Zoom Token refresh returned status: 401 Unauthorized"
//   "Failed to parse refresh token response: error decoding response body"
//   "Failed to parse refresh token response: recursion limit exceeded"
// An answer that has not arrived whole within `limits.answer_time` fails as a
// transfer that broke off then: before the head with the request's text,
// after it as an unreadable body. The code, the client secret and the refresh
// token never appear in them, in any spelling `redact` knows (raw, percent-
// or form-encoded, JSON-escaped, HTML character references, base64, in the
// Basic credential). BODY is `quote_body`'s: at most its first 4096 bytes,
// then "…".
Result<ZoomTokenResponse> exchange_code_for_token(
    const Endpoints& endpoints, std::string_view client_id, std::string_view client_secret,
    std::string_view code, std::string_view redirect_uri, const RequestLimits& limits = {});

Result<ZoomTokenResponse> refresh_access_token(const Endpoints& endpoints,
                                               std::string_view client_id,
                                               std::string_view client_secret,
                                               std::string_view refresh_token,
                                               const RequestLimits& limits = {});

// A 30-day window of the listing that failed, with its failure text
// ("Failed to connect to Zoom API: ...", "Zoom API error (401 Unauthorized): ...",
// "Failed to parse Zoom recordings list: ...", "Failed to list recordings: the
// same next_page_token came twice", "Failed to list recordings: more than
// 10000 pages", "Failed to list recordings: more than 200000 recording
// files"). The text never shows the token.
struct FailedWindow {
  std::string from;  // "%Y-%m-%d"
  std::string to;
  std::string text;

  bool operator==(const FailedWindow&) const = default;
};

// What a listing found: every row in the order listed (the same id may stand
// more than once), how many windows were asked for, and the windows that
// failed in that order. Every window failing is not the same as an account
// without recordings: callers tell the two apart here.
struct RecordingsListing {
  std::vector<db::Recording> rows;
  int windows_listed = 0;
  std::vector<FailedWindow> failed_windows;
};

// Lists one window page by page with `client`, appending a "pending" row for
// every file of every meeting as soon as its page has been read; rows of
// pages read before a failure stay in `rows`. A page whose files would take
// `rows` past `limits.max_listed_files` is not appended and fails the window
// with "Failed to list recordings: more than N recording files". A page that
// has not arrived whole within `limits.answer_time` fails as a transfer that
// broke off then.
Status fetch_recordings_window(http::Client& client, const Endpoints& endpoints,
                               std::string_view access_token, std::string_view from,
                               std::string_view to, std::vector<db::Recording>& rows,
                               const RequestLimits& limits = {});

// Lists max(sync_history_limit, 1) windows of 30 days going back from
// `today` (a UTC date), newest first, with one client for every request. A
// window that fails is recorded and the next one is listed, except one that
// failed because the listing would pass its bound of files: then no further
// page or window is asked for.
RecordingsListing fetch_all_recordings(const Endpoints& endpoints, std::string_view access_token,
                                       std::int32_t sync_history_limit, std::chrono::sys_days today,
                                       const RequestLimits& limits = {});

// The same from today's UTC date.
RecordingsListing fetch_all_recordings(const Endpoints& endpoints, std::string_view access_token,
                                       std::int32_t sync_history_limit,
                                       const RequestLimits& limits = {});

// The date as "%Y-%m-%d".
std::string format_date(std::chrono::sys_days day);

// The catalogue row of file `file` at zero-based place `place` of `meeting`.
db::Recording recording_row(const ZoomMeetingRecord& meeting, const ZoomRecordingFile& file,
                            std::size_t place);

}  // namespace harvio::zoom
