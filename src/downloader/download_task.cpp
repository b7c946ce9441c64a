#include "downloader/download_task.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cctype>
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
#include "platform/os_error.hpp"
#include "support/http_client.hpp"
#include "support/utf8.hpp"

namespace harvio::downloader {

namespace {

namespace fs = std::filesystem;
namespace word = db::status_word;

constexpr std::uint64_t kMegabyte = 1ULL << 20;

// A 2xx answer of this type is a page (Zoom refuses a download that way),
// never the recording.
bool is_web_page(std::string_view content_type) {
  auto media_type = content_type.substr(0, content_type.find(';'));
  while (!media_type.empty() && (media_type.back() == ' ' || media_type.back() == '\t'))
    media_type.remove_suffix(1);
  constexpr std::string_view html = "text/html";
  if (media_type.size() != html.size())
    return false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(media_type[i]))) != html[i])
      return false;
  }
  return true;
}

std::string with_token(const std::string& download_url, const std::string& access_token) {
  const char* joiner = download_url.find('?') == std::string::npos ? "?" : "&";
  return fmt::format("{}{}access_token={}", download_url, joiner, access_token);
}

// Bytes of the file at `path`; none when nothing is there.
Result<std::optional<std::uint64_t>> existing_length(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error))
    return std::optional<std::uint64_t>();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return fail(platform::last_os_error_text());
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size));
}

DownloadProgress progress_event(const std::string& id, std::string_view status, double progress,
                                std::uint64_t downloaded, std::uint64_t total) {
  return DownloadProgress{id, std::string(status), progress, downloaded, total, 0, 0, std::nullopt};
}

// One task's transfer, from the request to the last write.
class Transfer {
 public:
  Transfer(const std::shared_ptr<DownloadManager>& manager, db::Connection& db,
           const db::Recording& recording, fs::path path, const tasks::PauseReceiver& pause)
      : manager_(*manager),
        db_(db),
        recording_(recording),
        path_(std::move(path)),
        pause_(pause),
        file_size_(static_cast<std::uint64_t>(recording.file_size)) {}

  Status run(const std::string& address, std::uint64_t on_disk) {
    http::StreamRequest request;
    request.url = address;
    request.timeouts = manager_.environment().timeouts;
    if (on_disk > 0 && on_disk < file_size_) {
      request.extra_header = http::Header{"Range", fmt::format("bytes={}-", on_disk)};
      downloaded_ = on_disk;
    }
    http::Client client;
    auto ended = client.stream_get(
        request, [this](const http::StreamHead& head) { return on_head(head); },
        [this](std::span<const char> chunk) { return on_chunk(chunk); });
    if (!ended)
      return after_failure(ended.error());
    if (*ended == http::StreamEnd::stopped)
      return outcome_;
    return complete();
  }

 private:
  bool on_head(const http::StreamHead& head) {
    head_seen_ = true;
    BufferedFile::Mode mode = BufferedFile::Mode::rewrite;
    std::uint64_t total = 0;
    if (head.status < 200 || head.status > 299)
      return stop(fail(fmt::format("Server returned HTTP {} {}", head.status, head.reason)));
    if (is_web_page(head.content_type))
      return stop(fail("Server returned a web page instead of the recording file"));
    if (head.status == 206) {
      total = file_size_;
      mode = BufferedFile::Mode::append;
    } else {
      downloaded_ = 0;
      total = head.content_length.value_or(file_size_);
    }
    auto file = BufferedFile::open(path_, mode);
    if (!file)
      return stop(fail("Failed to open file: " + file.error()));
    file_.emplace(std::move(*file));
    meter_.emplace(manager_.environment().now(), downloaded_, total);
    auto written = db::update_download_status(db_, recording_.id, word::downloading,
                                              meter_->progress(), std::nullopt);
    if (!written)
      return stop(fail(std::move(written.error())));
    return true;
  }

  bool on_chunk(std::span<const char> chunk) {
    if (pause_requested())
      return stop(pause());
    if (auto written = file_->write(chunk); !written)
      return stop(fail("Failed to write chunk: " + written.error()));
    auto tick = meter_->add(chunk.size(), manager_.environment().now());
    if (tick)
      report(*tick);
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
    emit_progress(manager_, DownloadProgress{recording_.id, std::string(word::downloading),
                                             tick.progress, meter_->downloaded(), meter_->total(),
                                             tick.speed_bps, tick.eta_seconds, std::nullopt});
  }

  Status pause() {
    if (auto flushed = file_->flush(); !flushed)
      return fail("Failed to write chunk: " + flushed.error());
    const double progress = meter_->progress();
    auto written =
        db::update_download_status(db_, recording_.id, word::paused, progress, std::nullopt);
    if (!written)
      return written;
    emit_progress(manager_, progress_event(recording_.id, word::paused, progress,
                                           meter_->downloaded(), meter_->total()));
    return {};
  }

  Status after_failure(const std::string& error) {
    if (!head_seen_)
      return fail("Download request failed: " + error);
    // A pause wins over a body that broke off.
    if (meter_ && pause_requested())
      return pause();
    return fail("Stream error: " + error);
  }

  Status complete() {
    if (auto flushed = file_->flush(); !flushed)
      return fail("Failed to write chunk: " + flushed.error());
    const std::uint64_t total = meter_->total();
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
    outcome_ = std::move(outcome);
    return false;
  }

  const DownloadManager& manager_;
  db::Connection& db_;
  const db::Recording& recording_;
  fs::path path_;
  const tasks::PauseReceiver& pause_;
  const std::uint64_t file_size_;

  std::uint64_t downloaded_ = 0;
  bool head_seen_ = false;
  bool pause_closed_ = false;
  std::optional<BufferedFile> file_;
  std::optional<ProgressMeter> meter_;
  Status outcome_;
};

Status check_free_space(const DownloadManager& manager, db::Connection& db,
                        const db::Recording& recording, const fs::path& path) {
  const auto free = manager.environment().free_space(path);
  const auto needed = static_cast<std::uint64_t>(recording.file_size);
  if (!free || *free >= needed)
    return {};
  auto message =
      fmt::format("Insufficient disk space. File requires {} MB, but only {} MB is free.",
                  needed / kMegabyte, *free / kMegabyte);
  static_cast<void>(db::insert_app_log(
      db, "download", "error",
      fmt::format("Aborted download of {}: {}", recording.meeting_name, message)));
  return fail(std::move(message));
}

Status create_parent_folders(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty())
    return {};
  std::error_code error;
  fs::create_directories(parent, error);
  if (error)
    return fail("Failed to create folders: " + platform::os_error_text(error.value()));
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
  if (auto space = check_free_space(*manager, *db, *recording, path); !space)
    return space;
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

  Transfer transfer(manager, *db, *recording, path, pause);
  return transfer.run(with_token(recording->download_url, (*tokens)->access_token), length);
}

}  // namespace harvio::downloader
