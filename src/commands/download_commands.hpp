#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace harvio::downloader {
class DownloadManager;
}

namespace harvio::commands {

// Each opens its own connection when it needs one; the download manager's
// lock is taken only inside its operations.

// Marks the row "pending" (unless "completed") and starts it at once, beyond
// the parallel limit. Main thread.
Status start_download(const std::string& id,
                      const std::shared_ptr<downloader::DownloadManager>& downloads);

// Pauses an active download; an id that is not active changes nothing. Main thread.
Status pause_download(const std::string& id, downloader::DownloadManager& downloads);

// Pauses each id in order, ignoring every failure. Main thread.
void bulk_pause(const std::vector<std::string>& ids, downloader::DownloadManager& downloads);

// Marks each id "pending" unless "completed", stopping at the first failed
// update, then fills the free slots. A task.
Status bulk_download(const std::vector<std::string>& ids,
                     const std::shared_ptr<downloader::DownloadManager>& downloads);

// Makes every "failed" row "pending" with progress 0, then fills the free slots. A task.
Status retry_failed_downloads(const std::shared_ptr<downloader::DownloadManager>& downloads);

}  // namespace harvio::commands
