/*
 * Command bodies for downloads: each marks recording rows through its own database connection,
 * then hands work to the download manager, where start_download starts its id directly and the
 * bulk and retry bodies call process_queue. Pauses touch only the manager, never the database.
 */
#include "commands/download_commands.hpp"

#include "db/recordings.hpp"
#include "db/statement.hpp"
#include "downloader/manager.hpp"

namespace harvio::commands {

namespace {

// A failed status read counts as not completed, so the row goes on to be marked pending.
bool is_completed(db::Connection& connection, const std::string& id) {
  auto status = db::load_download_status(connection, id);
  return status && *status == db::status_word::completed;
}

Status mark_pending(db::Connection& connection, const std::string& id) {
  return db::update_download_status(connection, id, db::status_word::pending, 0.0, std::nullopt);
}

}  // namespace

Status start_download(const std::string& id,
                      const std::shared_ptr<downloader::DownloadManager>& downloads) {
  auto connection = db::open_db();
  if (!connection)
    return fail(connection.error());
  // Already completed: success, with no status change and no download.
  if (is_completed(*connection, id))
    return {};
  if (auto marked = mark_pending(*connection, id); !marked)
    return marked;
  return downloader::spawn_download(downloads, id);
}

Status pause_download(const std::string& id, downloader::DownloadManager& downloads) {
  return downloader::pause_active_download(downloads, id);
}

void bulk_pause(const std::vector<std::string>& ids, downloader::DownloadManager& downloads) {
  for (const auto& id : ids)
    (void)downloader::pause_active_download(downloads, id);
}

Status bulk_download(const std::vector<std::string>& ids,
                     const std::shared_ptr<downloader::DownloadManager>& downloads) {
  auto connection = db::open_db();
  if (!connection)
    return fail(connection.error());
  for (const auto& id : ids) {
    if (is_completed(*connection, id))
      continue;
    // Ids before the failure stay pending, but the queue is not processed.
    if (auto marked = mark_pending(*connection, id); !marked)
      return marked;
  }
  (void)downloader::process_queue(downloads);
  return {};
}

Status retry_failed_downloads(const std::shared_ptr<downloader::DownloadManager>& downloads) {
  auto connection = db::open_db();
  if (!connection)
    return fail(connection.error());
  // One statement resets every failed row at once.
  auto reset = db::execute(*connection,
                           "UPDATE recordings SET download_status = ?, download_progress = 0.0 "
                           "WHERE download_status = ?",
                           db::status_word::pending, db::status_word::failed);
  if (!reset)
    return reset;
  (void)downloader::process_queue(downloads);
  return {};
}

}  // namespace harvio::commands
