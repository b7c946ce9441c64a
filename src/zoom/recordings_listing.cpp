#include <fmt/format.h>

#include <unordered_set>

#include "db/recordings.hpp"
#include "support/url_encode.hpp"
#include "support/utf8.hpp"
#include "zoom/api.hpp"
#include "zoom/redaction.hpp"
#include "zoom/request_rules.hpp"

namespace harvio::zoom {

namespace {

constexpr int window_days = 30;

// A window that needs more pages than this is taken as a server that pages
// for ever.
constexpr int max_pages = 10000;

std::string page_address(const Endpoints& endpoints, std::string_view from, std::string_view to,
                         const std::optional<std::string>& page_token) {
  auto address =
      fmt::format("{}/v2/users/me/recordings?from={}&to={}", endpoints.api_base, from, to);
  if (page_token && !page_token->empty())
    address += fmt::format("&next_page_token={}", url_encode(*page_token));
  return address;
}

std::size_t files_in(const ZoomListRecordingsResponse& page) {
  std::size_t files = 0;
  if (page.meetings) {
    for (const auto& meeting : *page.meetings)
      files += meeting.recording_files ? meeting.recording_files->size() : 0;
  }
  return files;
}

void append_page(const ZoomListRecordingsResponse& page, std::vector<db::Recording>& rows) {
  if (!page.meetings)
    return;
  for (const auto& meeting : *page.meetings) {
    if (!meeting.recording_files)
      continue;
    const auto& files = *meeting.recording_files;
    for (std::size_t place = 0; place < files.size(); ++place)
      rows.push_back(recording_row(meeting, files[place], place));
  }
}

// The earliest day a window may reach: dates before year 1 have no
// "%Y-%m-%d" form.
constexpr std::chrono::sys_days earliest_day =
    std::chrono::sys_days(std::chrono::year(1) / std::chrono::January / 1);

}  // namespace

std::string format_date(std::chrono::sys_days day) {
  std::chrono::year_month_day date(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

db::Recording recording_row(const ZoomMeetingRecord& meeting, const ZoomRecordingFile& file,
                            std::size_t place) {
  db::Recording row;
  row.id = file.id ? *file.id
                   : fmt::format("{}_{}_{}", meeting.id, unicode_lower(file.file_type), place);
  row.meeting_id = fmt::format("{}", meeting.id);
  row.meeting_name = meeting.topic;
  row.host = meeting.host_id;
  row.start_time = file.recording_start ? *file.recording_start : meeting.start_time;
  row.duration = meeting.duration;
  row.file_size = file.file_size.value_or(0);
  row.recording_type = file.recording_type;
  row.download_status = std::string(db::status_word::pending);
  row.download_progress = 0.0;
  row.local_path = std::nullopt;
  row.download_url = file.download_url;
  return row;
}

namespace {

// One page of a window, read whole.
Result<ZoomListRecordingsResponse> fetch_page(http::Client& client, const Endpoints& endpoints,
                                              std::string_view access_token, std::string_view from,
                                              std::string_view to,
                                              const std::optional<std::string>& page_token,
                                              const RequestLimits& limits) {
  http::Request request;
  request.url = page_address(endpoints, from, to, page_token);
  request.headers = {{"Authorization", fmt::format("Bearer {}", access_token)}};
  request.timeouts = request_timeouts(limits.answer_time);
  auto response = client.send(request);
  const Secrets secrets{{access_token}, {}};
  if (!response)
    return fail(
        fmt::format("Failed to connect to Zoom API: {}", redact(response.error(), secrets)));
  if (response->status < 200 || response->status > 299) {
    // A body that broke off counts as empty.
    const std::string body = response->body_complete ? to_utf8_lossy(response->body) : "";
    return fail(fmt::format("Zoom API error ({} {}): {}", response->status, response->reason,
                            quote_body(body, secrets)));
  }
  if (!response->body_complete)
    return fail("Failed to parse Zoom recordings list: error decoding response body");
  auto page = read_recordings_page(response->body);
  if (!page)
    return fail(fmt::format("Failed to parse Zoom recordings list: {}", body_fault(page.error())));
  return page;
}

// Ends a window whose server pages in a circle or without end. Tokens are
// kept as hashes, so that the memory stays small whatever their length; a
// collision can only end a window early.
class PagingGuard {
 public:
  Status admit(const std::string& next_token) {
    if (!seen_.insert(std::hash<std::string>{}(next_token)).second)
      return fail("Failed to list recordings: the same next_page_token came twice");
    if (++pages_ >= max_pages)
      return fail(fmt::format("Failed to list recordings: more than {} pages", max_pages));
    return {};
  }

 private:
  std::unordered_set<std::size_t> seen_;
  int pages_ = 0;
};

// How a window ended; `full` when a page would have taken the rows past
// their bound, which ends the whole listing.
struct WindowEnd {
  Status status;
  bool full = false;
};

WindowEnd list_window(http::Client& client, const Endpoints& endpoints,
                      std::string_view access_token, std::string_view from, std::string_view to,
                      std::vector<db::Recording>& rows, const RequestLimits& limits) {
  std::optional<std::string> page_token;
  PagingGuard guard;
  while (true) {
    auto page = fetch_page(client, endpoints, access_token, from, to, page_token, limits);
    if (!page)
      return {fail(std::move(page.error()))};
    const auto room = limits.max_listed_files - std::min(rows.size(), limits.max_listed_files);
    if (files_in(*page) > room)
      return {fail(fmt::format("Failed to list recordings: more than {} recording files",
                               limits.max_listed_files)),
              true};
    append_page(*page, rows);
    page_token = std::move(page->next_page_token);
    if (!page_token || page_token->empty())
      return {};
    if (auto admitted = guard.admit(*page_token); !admitted)
      return {admitted};
  }
}

}  // namespace

Status fetch_recordings_window(http::Client& client, const Endpoints& endpoints,
                               std::string_view access_token, std::string_view from,
                               std::string_view to, std::vector<db::Recording>& rows,
                               const RequestLimits& limits) {
  return list_window(client, endpoints, access_token, from, to, rows, limits).status;
}

RecordingsListing fetch_all_recordings(const Endpoints& endpoints, std::string_view access_token,
                                       std::int32_t sync_history_limit, std::chrono::sys_days today,
                                       const RequestLimits& limits) {
  RecordingsListing listing;
  http::Client client;
  const std::int64_t windows = std::max<std::int32_t>(sync_history_limit, 1);
  for (std::int64_t k = 0; k < windows; ++k) {
    auto from_day = today - std::chrono::days(window_days * (k + 1));
    if (from_day < earliest_day)
      break;
    auto from = format_date(from_day);
    auto to = format_date(today - std::chrono::days(window_days * k));
    ++listing.windows_listed;
    auto end = list_window(client, endpoints, access_token, from, to, listing.rows, limits);
    if (!end.status)
      listing.failed_windows.push_back({from, to, std::move(end.status.error())});
    if (end.full)
      break;
  }
  return listing;
}

RecordingsListing fetch_all_recordings(const Endpoints& endpoints, std::string_view access_token,
                                       std::int32_t sync_history_limit,
                                       const RequestLimits& limits) {
  auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return fetch_all_recordings(endpoints, access_token, sync_history_limit, today, limits);
}

}  // namespace harvio::zoom
