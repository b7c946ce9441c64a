#include "downloader/download_task.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "db/app_log.hpp"
#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "downloader/buffered_file.hpp"
#include "downloader/manager.hpp"
#include "downloader/progress_meter.hpp"
#include "downloader/target_path.hpp"
#include "http/client.hpp"
#include "http/head.hpp"
#include "platform/folders.hpp"
#include "platform/os_error.hpp"
#include "support/utf8.hpp"

namespace harvio::downloader {

namespace {

namespace fs = std::filesystem;
namespace word = db::status_word;

constexpr std::uint64_t kMegabyte = 1ULL << 20;

std::string with_token(const std::string& download_url, const std::string& access_token) {
  const char* joiner = download_url.find('?') == std::string::npos ? "?" : "&";
  return fmt::format("{}{}access_token={}", download_url, joiner, access_token);
}

// Bytes of the file at `path`; none when nothing is there.
Result<std::optional<std::uint64_t>> existing_length(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size));
  if (errno == ENOENT || errno == ENOTDIR)
    return std::optional<std::uint64_t>();
  return fail(platform::last_os_error_text());
}

DownloadProgress progress_event(const std::string& id, std::string_view status, double progress,
                                std::uint64_t downloaded, std::uint64_t total) {
  return DownloadProgress{id, std::string(status), progress, downloaded, total, 0, 0, std::nullopt};
}

constexpr std::string_view kNoByteRanges =
    "HTTP server doesn't seem to support byte ranges. Cannot resume.";

// A 416 whose Content-Range says the whole file is `length` bytes long.
bool says_complete_length(const http::StreamHead& head, std::uint64_t length) {
  return head.status == 416 && head.content_range &&
         http::unsatisfied_range_length(*head.content_range) == length;
}

// Whether a range runs to the last byte of a known complete length; the
// sums are checked without wrapping.
bool reaches_the_end(const http::ContentRange& range) {
  return range.complete && range.last < *range.complete && *range.complete - range.last == 1;
}

// The refusal of a download that needs more than the free space, with its
// log row.
Status refuse_for_space(db::Connection& db, const db::Recording& recording, std::uint64_t needed,
                        std::uint64_t free) {
  auto message =
      fmt::format("Insufficient disk space. File requires {} MB, but only {} MB is free.",
                  needed / kMegabyte, free / kMegabyte);
  static_cast<void>(db::insert_app_log(
      db, "download", "error",
      fmt::format("Aborted download of {}: {}", recording.meeting_name, message)));
  return fail(std::move(message));
}

// Where an accepted answer's body goes in the file.
struct Placement {
  std::uint64_t offset = 0;  // bytes of the file kept before the body
  std::uint64_t total = 0;   // the expected size of the whole file
  BufferedFile::Mode mode = BufferedFile::Mode::rewrite;
  // The size of the whole file as the answer states it (its Content-Length
  // from the start, or a Content-Range's complete length); none when it
  // states none.
  std::optional<std::uint64_t> stated;
};

// The body of an accepted answer: the open file, its counters, the most the
// answer may carry (none: no bound is known) and the size it stated.
struct Body {
  BufferedFile file;
  ProgressMeter meter;
  std::optional<std::uint64_t> bound;
  std::optional<std::uint64_t> stated;
  std::uint64_t received = 0;
};

// One task's transfer, from the request to the last write.
class Transfer {
 public:
  Transfer(const std::shared_ptr<DownloadManager>& manager, db::Connection& db,
           const db::Recording& recording, fs::path path, const tasks::PauseReceiver& pause,
           std::optional<std::uint64_t> free_space)
      : manager_(*manager),
        db_(db),
        recording_(recording),
        path_(std::move(path)),
        pause_(pause),
        file_size_(static_cast<std::uint64_t>(recording.file_size)),
        free_space_(free_space) {}

  Status run(const std::string& address, std::uint64_t on_disk) {
    http::StreamRequest request;
    request.url = address;
    request.timeouts = manager_.environment().timeouts;
    if (on_disk > 0 && on_disk < file_size_) {
      request.extra_header = http::Header{"Range", fmt::format("bytes={}-", on_disk)};
      resume_from_ = on_disk;
    }
    http::Client client;
    auto ended = client.stream_get(
        request, [this](const http::StreamHead& head) { return on_head(head); },
        [this](std::span<const char> chunk) { return on_chunk(chunk); },
        [this] { return !stopped_for_pause(); });
    if (outcome_)
      return *outcome_;
    if (!ended)
      return after_failure(ended.error());
    return complete();
  }

 private:
  bool on_head(const http::StreamHead& head) {
    if (stopped_for_pause())
      return false;
    if (resume_from_ > 0 && says_complete_length(head, resume_from_))
      return stop(finish(resume_from_));
    if (head.status < 200 || head.status > 299)
      return stop(fail(fmt::format("Server returned HTTP {} {}", head.status, head.reason)));
    if (http::is_web_page(head.content_type))
      return stop(fail("Server returned a web page instead of the recording file"));
    auto placement = place(head);
    if (!placement)
      return stop(fail(std::move(placement.error())));
    if (head.content_length && free_space_ && *head.content_length > *free_space_)
      return stop(refuse_for_space(db_, recording_, *head.content_length, *free_space_));
    auto file = BufferedFile::open(path_, placement->mode);
    if (!file)
      return stop(fail("Failed to open file: " + file.error()));
    body_.emplace(
        Body{std::move(*file),
             ProgressMeter(manager_.environment().now(), placement->offset, placement->total),
             bound_of(*placement), placement->stated});
    auto written = db::update_download_status(db_, recording_.id, word::downloading,
                                              body_->meter.progress(), std::nullopt);
    if (!written)
      return stop(fail(std::move(written.error())));
    return true;
  }

  // A 206 continues the file only when its range is the rest the request
  // asked for, to the end of the listed file; one that holds the whole file
  // is taken like a 200.
  Result<Placement> place(const http::StreamHead& head) const {
    const auto& length = head.content_length;
    if (head.status != 206)
      return Placement{0, length.value_or(file_size_), BufferedFile::Mode::rewrite, length};
    auto range = head.content_range ? http::parse_content_range(*head.content_range) : std::nullopt;
    if (!range || !reaches_the_end(*range))
      return no_byte_ranges();
    const std::uint64_t complete = *range->complete;
    if (range->first == 0) {
      if (length && *length != complete)
        return no_byte_ranges();
      return Placement{0, complete, BufferedFile::Mode::rewrite, complete};
    }
    if (range->first != resume_from_ || (length && *length != complete - range->first))
      return no_byte_ranges();
    if (file_size_ > 0 && complete != file_size_) {
      // The bytes on disk may be another file's: the next start asks for
      // the whole file.
      remove_target();
      return no_byte_ranges();
    }
    return Placement{resume_from_, complete, BufferedFile::Mode::append, complete};
  }

  static std::unexpected<std::string> no_byte_ranges() {
    return fail(fmt::format("Download request failed: {}", kNoByteRanges));
  }

  void remove_target() const {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }

  // The most the body may carry: what the answer states, else what the
  // listed size leaves, else the free space measured before the request.
  std::optional<std::uint64_t> bound_of(const Placement& placement) const {
    if (placement.stated)
      return *placement.stated > placement.offset ? *placement.stated - placement.offset : 0;
    if (file_size_ > 0)
      return file_size_ > placement.offset ? file_size_ - placement.offset : 0;
    return free_space_;
  }

  bool on_chunk(std::span<const char> chunk) {
    if (stopped_for_pause())
      return false;
    auto& body = *body_;
    if (body.bound && chunk.size() > *body.bound - body.received)
      return stop(overrun(*body.bound));
    if (auto written = body.file.write(chunk); !written)
      return stop(fail("Failed to write chunk: " + written.error()));
    body.received += chunk.size();
    auto tick = body.meter.add(chunk.size(), manager_.environment().now());
    if (tick)
      report(*tick);
    return true;
  }

  // A body past its bound is not the file: none of its bytes stay on disk.
  Status overrun(std::uint64_t bound) {
    body_.reset();
    remove_target();
    return fail(fmt::format("Stream error: the server sent more than {} bytes", bound));
  }

  // The one place where a pause is seen: at a chunk, at a progress call of
  // the client (about once a second, also while the head is awaited or the
  // body stalls) or when the body broke off. Answers whether the transfer
  // stops for it; the pause's result is then the outcome.
  bool stopped_for_pause() {
    if (outcome_ || !pause_requested())
      return false;
    stop(pause());
    return true;
  }

  // Checks the signal without waiting; once it is found closed it is not
  // asked again.
  bool pause_requested() {
    if (pause_closed_)
      return false;
    switch (pause_.check()) {
      case tasks::PauseState::sent:
        return true;
      case tasks::PauseState::closed:
        pause_closed_ = true;
        return false;
      case tasks::PauseState::nothing:
        return false;
    }
    return false;
  }

  void report(const Tick& tick) {
    if (tick.store) {
      static_cast<void>(db::update_download_status(db_, recording_.id, word::downloading,
                                                   tick.progress, std::nullopt));
    }
    const auto& meter = body_->meter;
    emit_progress(manager_, DownloadProgress{recording_.id, std::string(word::downloading),
                                             tick.progress, meter.downloaded(), meter.total(),
                                             tick.speed_bps, tick.eta_seconds, std::nullopt});
  }

  // Before the head nothing was received and the file is as the request
  // found it: the pause reports the bytes kept on disk.
  Status pause() {
    if (!body_)
      return paused_at(ProgressMeter(manager_.environment().now(), resume_from_, file_size_));
    if (auto flushed = body_->file.flush(); !flushed)
      return fail("Failed to write chunk: " + flushed.error());
    return paused_at(body_->meter);
  }

  Status paused_at(const ProgressMeter& meter) {
    const double progress = meter.progress();
    auto written =
        db::update_download_status(db_, recording_.id, word::paused, progress, std::nullopt);
    if (!written)
      return written;
    emit_progress(manager_, progress_event(recording_.id, word::paused, progress,
                                           meter.downloaded(), meter.total()));
    return {};
  }

  Status after_failure(const std::string& error) {
    if (!body_)
      return fail("Download request failed: " + error);
    // A pause wins over a body that broke off.
    if (stopped_for_pause())
      return *outcome_;
    return fail("Stream error: " + error);
  }

  Status complete() {
    auto& body = *body_;
    if (auto flushed = body.file.flush(); !flushed)
      return fail("Failed to write chunk: " + flushed.error());
    const std::uint64_t on_disk = body.meter.downloaded();
    const std::uint64_t expected = body.stated.value_or(file_size_);
    if (on_disk < expected) {
      return fail(fmt::format("Stream error: transfer closed with {} bytes remaining to read",
                              expected - on_disk));
    }
    return finish(body.meter.total());
  }

  // The file is complete at `total` bytes.
  Status finish(std::uint64_t total) {
    auto written = db::update_download_status(db_, recording_.id, word::completed, 100.0,
                                              to_utf8_lossy(path_.native()));
    if (!written)
      return written;
    static_cast<void>(db::insert_app_log(db_, "download", "success",
                                         "Successfully downloaded: " + recording_.meeting_name));
    emit_progress(manager_, progress_event(recording_.id, word::completed, 100.0, total, total));
    return {};
  }

  bool stop(Status outcome) {
    outcome_.emplace(std::move(outcome));
    return false;
  }

  const DownloadManager& manager_;
  db::Connection& db_;
  const db::Recording& recording_;
  fs::path path_;
  const tasks::PauseReceiver& pause_;
  const std::uint64_t file_size_;
  const std::optional<std::uint64_t> free_space_;

  std::uint64_t resume_from_ = 0;  // the Range asked for; 0 when none was sent
  bool pause_closed_ = false;
  std::optional<Body> body_;       // from the accepted head on
  std::optional<Status> outcome_;  // set when a callback stopped the transfer
};

// Answers the free space measured (none when it could not be measured).
Result<std::optional<std::uint64_t>> check_free_space(const DownloadManager& manager,
                                                      db::Connection& db,
                                                      const db::Recording& recording,
                                                      const fs::path& path) {
  const auto free = manager.environment().free_space(path);
  const auto needed = static_cast<std::uint64_t>(recording.file_size);
  if (!free || *free >= needed)
    return free;
  return fail(refuse_for_space(db, recording, needed, *free).error());
}

Status create_parent_folders(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty())
    return {};
  if (auto created = platform::create_folders(parent); !created)
    return fail("Failed to create folders: " + created.error());
  return {};
}

}  // namespace

Status download_recording(const std::string& id, const std::shared_ptr<DownloadManager>& manager,
                          const tasks::PauseReceiver& pause) {
  auto db = db::open_db();
  if (!db)
    return fail(std::move(db.error()));
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(std::move(settings.error()));
  auto recording = db::load_recording(*db, id);
  if (!recording)
    return fail("Recording not found in DB: " + recording.error());
  auto tokens = db::load_tokens(*db);
  if (!tokens)
    return fail(std::move(tokens.error()));
  if (!*tokens)
    return fail("Zoom tokens not found. Please log in again.");

  const fs::path path =
      build_file_path(settings->download_folder, settings->file_naming_pattern, *recording);
  auto free_space = check_free_space(*manager, *db, *recording, path);
  if (!free_space)
    return fail(std::move(free_space.error()));
  if (auto folders = create_parent_folders(path); !folders)
    return folders;
  static_cast<void>(db::insert_app_log(*db, "download", "info",
                                       "Starting download of file: " + recording->meeting_name));

  auto on_disk = existing_length(path);
  if (!on_disk)
    return fail(std::move(on_disk.error()));
  const std::uint64_t length = on_disk->value_or(0);
  if (*on_disk && recording->download_status == word::completed &&
      length >= static_cast<std::uint64_t>(recording->file_size)) {
    auto written =
        db::update_download_status(*db, id, word::completed, 100.0, to_utf8_lossy(path.native()));
    if (!written)
      return written;
    emit_progress(*manager, progress_event(id, word::completed, 100.0, length, length));
    return {};
  }

  Transfer transfer(manager, *db, *recording, path, pause, *free_space);
  return transfer.run(with_token(recording->download_url, (*tokens)->access_token), length);
}

}  // namespace harvio::downloader
