#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <limits>
#include <set>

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

void append_meeting(const ZoomMeetingRecord& meeting, std::vector<db::Recording>& rows) {
  if (!meeting.recording_files)
    return;
  const auto& files = *meeting.recording_files;
  for (std::size_t place = 0; place < files.size(); ++place)
    rows.push_back(recording_row(meeting, files[place], place));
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
  // A negative size is no size: 0 stands for unknown.
  row.file_size = std::max<std::int64_t>(file.file_size.value_or(0), 0);
  row.recording_type = file.recording_type;
  row.download_status = std::string(db::status_word::pending);
  row.download_progress = 0.0;
  row.local_path = std::nullopt;
  row.download_url = file.download_url;
  return row;
}

namespace {

// One page of a window, whose rows are appended to `rows` as its meetings are
// read, for its first `room` files; the files after those are only counted.
// The caller takes the rows back out when the page fails or passes the bound.
Result<ListedPage> fetch_page(http::Client& client, const Endpoints& endpoints,
                              std::string_view access_token, std::string_view from,
                              std::string_view to, const std::optional<std::string>& page_token,
                              const RequestLimits& limits, std::vector<db::Recording>& rows,
                              std::size_t room) {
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
  auto page = read_recordings_page(
      response->body, [&](ZoomMeetingRecord&& meeting) { append_meeting(meeting, rows); }, room);
  if (!page)
    return fail(fmt::format("Failed to parse Zoom recordings list: {}", body_fault(page.error())));
  return page;
}

// Ends a window whose server pages in a circle or without end. Tokens are
// compared whole: one up to `kept_whole` bytes long (a real one has a few
// dozen) is kept as it is, a longer one as its SHA-256 digest, so that
// 10,000 pages of long tokens cannot fill the memory and no two tokens a
// server can find are taken for one.
class PagingGuard {
 public:
  Status admit(const std::string& next_token) {
    if (!first_time(next_token))
      return fail("Failed to list recordings: the same next_page_token came twice");
    if (++pages_ >= max_pages)
      return fail(fmt::format("Failed to list recordings: more than {} pages", max_pages));
    return {};
  }

 private:
  static constexpr std::size_t kept_whole = 1024;
  using Digest = std::array<unsigned char, 32>;

  bool first_time(const std::string& token) {
    Digest digest{};
    if (token.size() <= kept_whole ||
        EVP_Digest(token.data(), token.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1)
      return tokens_.insert(token).second;
    return digests_.insert(digest).second;
  }

  std::set<std::string> tokens_;
  std::set<Digest> digests_;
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
    const std::size_t before = rows.size();
    const auto room = limits.max_listed_files - std::min(before, limits.max_listed_files);
    auto page =
        fetch_page(client, endpoints, access_token, from, to, page_token, limits, rows, room);
    if (!page || page->files > room)
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(before), rows.end());
    if (!page)
      return {fail(std::move(page.error()))};
    if (page->files > room)
      return {fail(fmt::format("Failed to list recordings: more than {} recording files",
                               limits.max_listed_files)),
              true};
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
